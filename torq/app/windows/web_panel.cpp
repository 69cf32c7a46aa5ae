/*
 * Builds the mod-search group box: a line edit and a search button side by side above a
 * four-column report list. The list is preset with two note rows, and nothing is connected to the
 * button. Each child widget gets an object name, so it can be found by that name.
 */
#include "torq/app/windows/web_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace torq::app {

WebPanel::WebPanel(QWidget* parent) : QGroupBox(QStringLiteral(" Gearloft "), parent) {
  setObjectName(QStringLiteral("findbox"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setPlaceholderText(QStringLiteral("Search for mods"));
  btn_findmod = new QPushButton(QStringLiteral("Search"), this);
  btn_findmod->setObjectName(QStringLiteral("btn_findmod"));
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setRootIsDecorated(false);
  ListView1->setColumnCount(4);
  ListView1->setHeaderLabels(
      {QStringLiteral("Title"), QStringLiteral("Author"), QStringLiteral("Score"), QStringLiteral("Details")});
  // With the last section not stretched, Details keeps its 100 pixels instead of filling the rest;
  // Score keeps the default width.
  ListView1->header()->setStretchLastSection(false);
  ListView1->setColumnWidth(0, 250);
  ListView1->setColumnWidth(1, 100);
  ListView1->setColumnWidth(3, 100);
  // The two preset rows are notes, not search results: they span the
  // columns so that they can be read whole.
  for (const QString& note : {QStringLiteral("The browser is currently not operational yet."),
                              QStringLiteral("Download cars at %1").arg(QString::fromLatin1(kModSiteUrl))}) {
    ListView1->addTopLevelItem(new QTreeWidgetItem({note}));
    // The item just added is the last top-level item, so its row is topLevelItemCount() - 1; the
    // invalid QModelIndex names the root as its parent.
    ListView1->setFirstColumnSpanned(ListView1->topLevelItemCount() - 1, QModelIndex(), true);
  }

  auto* search = new QHBoxLayout;
  // Stretch factor 1 gives the edit, and below it the list, all the spare room; the button keeps
  // its natural size.
  search->addWidget(Edit1, 1);
  search->addWidget(btn_findmod);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(search);
  layout->addWidget(ListView1, 1);
}

}  // namespace torq::app
