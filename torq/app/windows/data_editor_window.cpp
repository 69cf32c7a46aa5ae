/*
 * Builds a dialog with two tabs: a "Visuals" form of five captioned, empty line edits and an empty
 * "Physics" page. Below them sit Reset and Save at the right. Nothing here connects the fields or
 * buttons, and the edits can only be reached as children of the form.
 */
#include "torq/app/windows/data_editor_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace torq::app {

DataEditorWindow::DataEditorWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("wnd_dataed"));
  setWindowTitle(QStringLiteral("Data Editor"));

  auto* visuals = new QWidget;
  auto* form = new QFormLayout(visuals);
  for (const char* caption :
       {"GXT Name:", "Front Wheel ID:", "Front Wheel Scale:", "Rear Wheel ID:", "Rear Wheel Scale:"}) {
    form->addRow(QString::fromLatin1(caption), new QLineEdit(visuals));
  }
  tabs = new QTabWidget(this);
  tabs->addTab(visuals, QStringLiteral("Visuals"));
  tabs->addTab(new QWidget, QStringLiteral("Physics"));

  btn_save = new QPushButton(QStringLiteral("Save"), this);
  btn_reset = new QPushButton(QStringLiteral("Reset"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btn_reset);
  buttons->addWidget(btn_save);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs, 1);
  layout->addLayout(buttons);
  // Only a starting size; the tabs take any extra height because they were added with stretch 1.
  resize(340, 260);
}

}  // namespace torq::app
