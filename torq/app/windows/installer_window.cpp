/*
 * The mod installer window: five line fields, three file boxes with browse buttons, a read-only
 * log pane and Exit, Clear, Validate and Install buttons. The session's installer holds the state,
 * and the widgets mirror it. Each user edit copies every field into the session (take_fields), and
 * show_fields copies them back. The log pane shows the installer's output; show_new_log_lines
 * appends only lines past shown_lines_, and show_log redraws the whole pane. Files dropped on the
 * window go to install::drop_files, routed by the direct child under the drop point.
 */
#include "torq/app/windows/installer_window.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "torq/app/platform/dialogs.h"
#include "torq/app/windows/window_rules.h"

namespace torq::app {

namespace {

void set_text(QLineEdit* edit, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  // Unchanged text is left alone, so that the cursor stays where it is.
  if (edit->text() != shown) edit->setText(shown);
}

}  // namespace

// An edit and a "..." button side by side, with child names built from the box name, e.g.
// "filedff" gives "filedff_edit" and "filedff_browse". The filter is kept for the open-file dialog
// that InstallerWindow::browse shows.
FileNameBox::FileNameBox(const QString& name, const QString& filter, QWidget* parent)
    : QWidget(parent), filter_(filter) {
  setObjectName(name);
  edit = new QLineEdit(this);
  edit->setObjectName(name + QStringLiteral("_edit"));
  // Drops go to the window, which puts the path into the box under them.
  edit->setAcceptDrops(false);
  browse = new QToolButton(this);
  browse->setObjectName(name + QStringLiteral("_browse"));
  browse->setText(QStringLiteral("..."));
  browse->setToolTip(QStringLiteral("Browse"));
  browse->setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(edit, 1);
  layout->addWidget(browse);
  // The button takes the edit's height so the two line up in the grid row.
  browse->setFixedHeight(edit->sizeHint().height());
}

InstallerWindow::InstallerWindow(TorqSession& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs) {
  setObjectName(QStringLiteral("wnd_installer"));
  setWindowTitle(QStringLiteral("Mod installer"));
  // Always on top; only the system menu (close) in the title bar.
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(350, 370);
  // Every edit and the log pane turn drops off, so a drop anywhere reaches dropEvent here.
  setAcceptDrops(true);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(5);
  // The fields' column takes all spare width, and the captions keep their natural size.
  grid->setColumnStretch(1, 1);
  int row = 0;
  // Puts a caption in column 0 and its field in column 1 of the current row, makes the caption the
  // field's buddy, moves to the next row and returns the caption, so the collision row's caption
  // can get a tooltip.
  const auto add_row = [&](const char* caption, QWidget* field) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
    return label;
  };
  add_row("IDE line:", ideline = line_field("ideline"));
  add_row("Handling line:", cfgline = line_field("cfgline"));
  add_row("Special handling:", cfg2line = line_field("cfg2line"));
  add_row("Colours line:", colorline = line_field("colorline"));
  add_row("Carmods line:", modline = line_field("modline"));
  auto* divider = new QFrame(this);
  divider->setObjectName(QStringLiteral("divider"));
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  // The divider spans both columns on a row of its own, between the line fields and the file
  // boxes.
  grid->addWidget(divider, row++, 0, 1, 2);
  add_row("DFF Model:", filedff = file_field("filedff", "DFF model (*.dff)|*.dff"));
  add_row("TXD Textures:", filetxd = file_field("filetxd", "TXD Texture (*.txd)|*.txd"));
  label_col = add_row("Collision file:", filecol = file_field("filecol", "COL File (*.col)|*.col"));
  // The tooltip is set on the caption, the box and its inner edit, so it appears wherever the
  // pointer rests on that row.
  label_col->setToolTip(QString::fromLatin1(kCollisionTooltip));
  filecol->setToolTip(QString::fromLatin1(kCollisionTooltip));
  filecol->edit->setToolTip(QString::fromLatin1(kCollisionTooltip));

  output = new QPlainTextEdit(this);
  output->setObjectName(QStringLiteral("output"));
  output->setReadOnly(true);
  output->setLineWrapMode(QPlainTextEdit::NoWrap);
  output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  output->setAcceptDrops(false);
  QFont fixed(QStringLiteral("DejaVu Sans Mono"));
  // If the named family is missing, the TypeWriter hint lets Qt pick another monospaced font.
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPixelSize(12);
  output->setFont(fixed);

  btnexit = new QPushButton(QStringLiteral("Exit"), this);
  btnexit->setObjectName(QStringLiteral("btnexit"));
  btnclear = new QPushButton(QStringLiteral("Clear"), this);
  btnclear->setObjectName(QStringLiteral("btnclear"));
  btn_validate = new QPushButton(QStringLiteral("Validate"), this);
  btn_validate->setObjectName(QStringLiteral("btn_validate"));
  btninstall = new QPushButton(QStringLiteral("Install"), this);
  btninstall->setObjectName(QStringLiteral("btninstall"));
  // Enter presses Install.
  btninstall->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* button : {btnexit, btnclear, btn_validate, btninstall}) {
    button->setMinimumWidth(76);
    buttons->addWidget(button);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);
  layout->addLayout(grid);
  layout->addWidget(output, 1);
  layout->addLayout(buttons);
  resize(460, 480);

  connect(btnexit, &QPushButton::clicked, this, &InstallerWindow::btnexitClick);
  // Esc is the Exit button.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &InstallerWindow::btnexitClick);
  connect(btnclear, &QPushButton::clicked, this, &InstallerWindow::btnclearClick);
  connect(btn_validate, &QPushButton::clicked, this, &InstallerWindow::btn_validateClick);
  connect(btninstall, &QPushButton::clicked, this, &InstallerWindow::btninstallClick);
  for (FileNameBox* box : {filedff, filetxd, filecol}) {
    // Each lambda captures its own box, so a browse button fills only the box beside it.
    connect(box->browse, &QToolButton::clicked, this, [this, box] { browse(box); });
  }
  // A change to the installer refills the fields and redraws the log. A new log line only appends
  // to it.
  connect(&session_, &TorqSession::installer_changed, this, [this] {
    show_fields();
    show_log();
  });
  connect(&session_, &TorqSession::log_line, this, &InstallerWindow::show_new_log_lines);
  show_fields();
  show_log();
}

// textEdited fires only on user edits, not on setText, so show_fields writing the session's text
// never loops back into take_fields.
QLineEdit* InstallerWindow::line_field(const char* name) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setAcceptDrops(false);
  connect(edit, &QLineEdit::textEdited, this, &InstallerWindow::take_fields);
  return edit;
}

FileNameBox* InstallerWindow::file_field(const char* name, const char* filter) {
  auto* box = new FileNameBox(QString::fromLatin1(name), QString::fromLatin1(filter), this);
  connect(box->edit, &QLineEdit::textEdited, this, &InstallerWindow::take_fields);
  return box;
}

// All eight fields are copied on every edit, whichever one changed.
void InstallerWindow::take_fields() {
  install::InstallerFields& f = session_.installer().fields;
  f.ideline = ideline->text().toStdString();
  f.cfgline = cfgline->text().toStdString();
  f.cfg2line = cfg2line->text().toStdString();
  f.colorline = colorline->text().toStdString();
  f.modline = modline->text().toStdString();
  f.filedff = filedff->edit->text().toStdString();
  f.filetxd = filetxd->edit->text().toStdString();
  f.filecol = filecol->edit->text().toStdString();
}

void InstallerWindow::show_fields() {
  const install::InstallerFields& f = session_.installer().fields;
  set_text(ideline, f.ideline);
  set_text(cfgline, f.cfgline);
  set_text(cfg2line, f.cfg2line);
  set_text(colorline, f.colorline);
  set_text(modline, f.modline);
  set_text(filedff->edit, f.filedff);
  set_text(filetxd->edit, f.filetxd);
  set_text(filecol->edit, f.filecol);
}

void InstallerWindow::show_log() {
  const std::vector<std::string>& lines = session_.installer().output;
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  output->setPlainText(text.join('\n'));
  // Scrolls to the last line and records the count, so show_new_log_lines appends from there.
  output->moveCursor(QTextCursor::End);
  shown_lines_ = lines.size();
}

void InstallerWindow::show_new_log_lines() {
  const std::vector<std::string>& lines = session_.installer().output;
  if (lines.size() == shown_lines_) return;
  if (lines.size() < shown_lines_) {
    // A new log began.
    show_log();
  } else {
    for (std::size_t i = shown_lines_; i < lines.size(); ++i) output->appendPlainText(QString::fromStdString(lines[i]));
    shown_lines_ = lines.size();
  }
  // The Install runs on this thread: the line is painted now, not after it.
  if (output->isVisible()) output->viewport()->repaint();
}

// ------------------------------------------------------------------ handlers

void InstallerWindow::btnexitClick() { hide(); }

void InstallerWindow::btnclearClick() { session_.clear_installer(); }

void InstallerWindow::btn_validateClick() {
  take_fields();
  session_.validate_installer();
}

// The fields are taken first so the run uses the text on screen. The pane is emptied and
// shown_lines_ zeroed so the run's lines append from the top. The button stays disabled until
// run_installer returns.
void InstallerWindow::btninstallClick() {
  take_fields();
  output->clear();
  shown_lines_ = 0;
  btninstall->setEnabled(false);
  const install::InstallResult result = session_.run_installer();
  btninstall->setEnabled(true);
  // A data file that could not be read or written ended the Install (or
  // another operation was still running): its message in a box.
  if (result.status == install::InstallStatus::ended) dialogs_.error(this, QString::fromStdString(result.message));
}

void InstallerWindow::browse(FileNameBox* box) {
  // The dialog opens in the game's root folder. A cancelled dialog returns no value and leaves the
  // box as it was.
  const std::optional<QString> chosen =
      dialogs_.open_file(this, box->filter(), QString::fromStdString(session_.game().root().string()));
  if (!chosen) return;
  box->edit->setText(QDir::toNativeSeparators(*chosen));
  // setText does not fire textEdited, so the chosen path is copied into the session here.
  take_fields();
}

// Returns the visible direct child whose geometry holds the point, in window coordinates, or
// nullptr. Where children overlap, the last match found wins.
QWidget* InstallerWindow::ControlPos2(QPoint client) const {
  QWidget* found = nullptr;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isVisible() && child->geometry().contains(client)) found = child;
  }
  return found;
}

// Only the three file boxes are named targets. A drop on a line field, the log pane or empty space
// is passed as other.
void InstallerWindow::dragdropfilesdropped(QPoint client, const std::vector<QString>& paths) {
  QWidget* target = ControlPos2(client);
  install::DropTarget where = install::DropTarget::other;
  if (target == filedff) where = install::DropTarget::filedff;
  if (target == filetxd) where = install::DropTarget::filetxd;
  if (target == filecol) where = install::DropTarget::filecol;
  std::vector<std::string> dropped;
  for (const QString& path : paths) dropped.push_back(QDir::toNativeSeparators(path).toStdString());
  install::drop_files(session_.installer().fields, where, dropped);
  show_fields();
}

void InstallerWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted, so other drags never reach dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void InstallerWindow::dropEvent(QDropEvent* event) {
  const std::vector<QString> paths = dropped_files(*event->mimeData());
  event->acceptProposedAction();
  // A drop that yields no paths leaves the fields untouched.
  if (!paths.empty()) dragdropfilesdropped(event->position().toPoint(), paths);
}

void InstallerWindow::showEvent(QShowEvent* event) {
  // Only the first show centres the window. Later shows keep the place where the user left it, but
  // the fields and the log are refreshed on every show.
  if (!shown_before_) {
    shown_before_ = true;
    centre_on_screen(*this);
  }
  show_fields();
  show_log();
  QWidget::showEvent(event);
}

void InstallerWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Emitted only when the window becomes active, not when it loses focus.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) emit activated();
}

}  // namespace torq::app
