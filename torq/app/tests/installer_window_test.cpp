// The manual mod installer driven as a person would, in the running
// program: opened from the pop-up menu, its layout, the browse buttons and
// their filters, files dropped onto the file boxes, Exit, Clear and
// Validate, and Install on each demo game with its log growing line by
// line; the game files and the archive are read back afterwards.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "torq/app/tests/gui_test_support.h"
#include "torq/app/platform/game_process.h"
#include "torq/app/windows/about_window.h"
#include "torq/app/windows/click_area.h"
#include "torq/app/windows/installer_window.h"
#include "torq/app/windows/main_window.h"
#include "torq/archive/img_archive.h"
#include "torq/core/text.h"
#include "torq/packages/install/installer.h"
#include "torq/testsupport/demo_models.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

// The program on a demo folder with the installer opened through the
// pop-up menu ("Manual mod installer").
struct Program {
  explicit Program(DemoGame& game) {
    ok = h.start_and_show(options_for(game.dir), game.temp);
    if (!ok) return;
    w = h.windows.torq.get();
    inst = h.windows.installer();
    ClickArea* button = w->click_area(QStringLiteral("installbtn"));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QMenu* menu = w->popup_menu();
    ok = QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000) && QTest::qWaitForWindowExposed(menu);
    if (!ok) return;
    QAction* item = w->menu_item(QStringLiteral("Manualcarinstaller1"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    ok = QTest::qWaitForWindowExposed(inst);
  }

  Harness h;
  bool ok = false;
  MainWindow* w = nullptr;
  InstallerWindow* inst = nullptr;
};

// Drops files on the installer at the centre of `target`, as a file
// manager would: the window gets the drop at that point of its client area.
void drop_at(InstallerWindow& window, QWidget* target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  const QPoint at = target->mapTo(&window, target->rect().center());
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
}

void type_into(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
}

QStringList log_lines(const InstallerWindow& window) {
  const QString text = window.output->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

QString native(const fs::path& path) { return QString::fromStdString(path.string()); }

// The line with field 0 changed to `first` and the mass (field 1) to
// 2345.0, blanks between the fields.
QString changed_handling(const std::string& line) {
  QStringList fields =
      QString::fromStdString(line).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  fields[1] = QStringLiteral("2345.0");
  return fields.join(' ');
}

}  // namespace

class InstallerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void layoutAsDesigned();
  void browseButtonsUseTheirFilters_data();
  void browseButtonsUseTheirFilters();
  void dropGoesToTheFileBoxUnderThePoint_data();
  void dropGoesToTheFileBoxUnderThePoint();
  void exitClearAndValidate();
  void manualInstallOfDroppedFilesAndTypedLines_data();
  void manualInstallOfDroppedFilesAndTypedLines();
  void wheelModWarningBeforeTheIdeFileIsWritten();
  void unreadableDataFileEndsTheInstallWithItsError();
  void errorBoxComesUpOverTheAlwaysOnTopInstaller();
  void escapeIsExit();
  void runningGameEndsTheProgramWhenTheInstallerIsActivated();
};

void InstallerWindowTest::layoutAsDesigned() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InstallerWindow& inst = *p.inst;
  QCOMPARE(inst.windowTitle(), QStringLiteral("Mod installer"));
  QVERIFY(inst.windowFlags() & Qt::WindowStaysOnTopHint);
  QVERIFY(!(inst.windowFlags() & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(inst.windowFlags() & Qt::WindowMaximizeButtonHint));
  QCOMPARE(inst.minimumSize(), QSize(350, 370));

  // Rows from top to bottom with their captions.
  const struct {
    const char* caption;
    QWidget* field;
  } rows[] = {
      {"IDE line:", inst.ideline},       {"Handling line:", inst.cfgline},  {"Special handling:", inst.cfg2line},
      {"Colours line:", inst.colorline}, {"Carmods line:", inst.modline},   {"DFF Model:", inst.filedff},
      {"TXD Textures:", inst.filetxd},   {"Collision file:", inst.filecol},
  };
  int last_y = -1;
  for (const auto& row : rows) {
    QLabel* label = nullptr;
    for (QLabel* l : inst.findChildren<QLabel*>()) {
      if (l->text() == QString::fromLatin1(row.caption)) label = l;
    }
    QVERIFY2(label != nullptr, row.caption);
    QVERIFY(row.field->geometry().top() > last_y);
    QVERIFY(std::abs(label->geometry().center().y() - row.field->geometry().center().y()) <= 3);
    QVERIFY(label->geometry().right() < row.field->geometry().left());
    last_y = row.field->geometry().top();
  }
  QVERIFY(inst.output->geometry().top() > last_y);
  QVERIFY(inst.output->isReadOnly());
  QCOMPARE(inst.output->lineWrapMode(), QPlainTextEdit::NoWrap);
  QCOMPARE(inst.label_col->toolTip(), QString::fromLatin1(kCollisionTooltip));
  QCOMPARE(inst.filecol->edit->toolTip(), QString::fromLatin1(kCollisionTooltip));

  // Buttons along the bottom, left to right, at the lower right.
  const QList<QPushButton*> buttons = {inst.btnexit, inst.btnclear, inst.btn_validate, inst.btninstall};
  const QStringList captions = {"Exit", "Clear", "Validate", "Install"};
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    QCOMPARE(buttons[i]->text(), captions[i]);
    if (i > 0) QVERIFY(buttons[i]->x() > buttons[i - 1]->x());
    QVERIFY(buttons[i]->y() > inst.output->geometry().bottom());
  }

  // Growing the window: fields and log stretch, the buttons keep their
  // distance to the lower right corner.
  const QSize before = inst.size();
  const QRect field = inst.ideline->geometry(), log = inst.output->geometry(), install = inst.btninstall->geometry();
  save_screenshot(inst, QStringLiteral("installer-window"));
  inst.resize(before + QSize(120, 90));
  QTRY_COMPARE(inst.size(), before + QSize(120, 90));
  QCOMPARE(inst.ideline->width(), field.width() + 120);
  QCOMPARE(inst.output->width(), log.width() + 120);
  QCOMPARE(inst.output->height(), log.height() + 90);
  QCOMPARE(inst.btninstall->geometry(), install.translated(120, 90));
  // Not below the minimum.
  inst.resize(200, 200);
  QTRY_COMPARE(inst.size(), QSize(350, 370));
  save_screenshot(inst, QStringLiteral("installer-window-minimum"));
}

void InstallerWindowTest::browseButtonsUseTheirFilters_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("file");
  QTest::newRow("model") << "filedff"
                         << "DFF model (*.dff)|*.dff"
                         << "landstal.dff";
  QTest::newRow("textures") << "filetxd"
                            << "TXD Texture (*.txd)|*.txd"
                            << "landstal.txd";
  QTest::newRow("collision") << "filecol"
                             << "COL File (*.col)|*.col"
                             << "landstal.col";
}

void InstallerWindowTest::browseButtonsUseTheirFilters() {
  QFETCH(QString, box);
  QFETCH(QString, filter);
  QFETCH(QString, file);
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  auto* target = p.inst->findChild<FileNameBox*>(box);
  QVERIFY(target != nullptr);
  const QString chosen = native(game.root.path() / file.toStdString());
  p.h.dialogs.open_answers = {chosen, QString()};
  QTest::mouseClick(target->browse, Qt::LeftButton);
  QCOMPARE(p.h.dialogs.open_filters, QStringList({filter}));
  QCOMPARE(target->edit->text(), chosen);
  // The engine's field holds it too: Validate keeps it where it is.
  QTest::mouseClick(p.inst->btn_validate, Qt::LeftButton);
  QCOMPARE(target->edit->text(), chosen);
  // Cancelled: the path stays.
  QTest::mouseClick(target->browse, Qt::LeftButton);
  QCOMPARE(target->edit->text(), chosen);
}

void InstallerWindowTest::dropGoesToTheFileBoxUnderThePoint_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("filled");
  // Onto each box, whatever the extension; onto the log, a text field or
  // a label nothing changes.
  QTest::newRow("model box") << "filedff"
                             << "filedff";
  QTest::newRow("textures box") << "filetxd"
                                << "filetxd";
  QTest::newRow("collision box") << "filecol"
                                 << "filecol";
  QTest::newRow("browse button of the model box") << "filedff_browse"
                                                  << "filedff";
  QTest::newRow("log") << "output"
                       << "";
  QTest::newRow("IDE line") << "ideline"
                            << "";
  QTest::newRow("collision label") << "label_col"
                                   << "";
}

void InstallerWindowTest::dropGoesToTheFileBoxUnderThePoint() {
  QFETCH(QString, target);
  QFETCH(QString, filled);
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InstallerWindow& inst = *p.inst;
  QWidget* where = target == QStringLiteral("label_col") ? inst.label_col : inst.findChild<QWidget*>(target);
  QVERIFY(where != nullptr);
  fs::create_directories(game.root.path() / "mod");
  const fs::path first = game.root.path() / "mod" / "first.txd";
  const fs::path second = game.root.path() / "mod" / "second.dff";
  write_file_atomic(first, std::string("first"));
  write_file_atomic(second, std::string("second"));
  // A missing file and a folder are left out; the first existing file is
  // taken.
  drop_at(inst, where, {QStringLiteral("/no/such/file.dff"), native(game.root.path()), native(first), native(second)});
  for (FileNameBox* box : {inst.filedff, inst.filetxd, inst.filecol}) {
    const QString expected = box->objectName() == filled ? native(first) : QString();
    QCOMPARE(box->edit->text(), expected);
  }
  QVERIFY(inst.ideline->text().isEmpty());
  QVERIFY(inst.output->toPlainText().isEmpty());
}

void InstallerWindowTest::exitClearAndValidate() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InstallerWindow& inst = *p.inst;
  // A carmods line typed into the IDE field, an IDE line into the carmods
  // field, a handling line of 34 fields into the colours field, and a
  // texture path into the model box.
  const QString carmods = QStringLiteral("landstal, nto_b_l, nto_b_s");
  const QString ide =
      QStringLiteral("130, landstal, landstal, car, LANDSTAL, LANDSTA, null, richfamily, 10, 7, 0, 251, 0.8");
  QStringList long_line = {QStringLiteral("LANDSTAL")};
  for (int i = 1; i < 34; ++i) long_line << QStringLiteral("%1.5").arg(i);
  type_into(inst.ideline, carmods);
  type_into(inst.modline, ide);
  type_into(inst.colorline, long_line.join(' '));
  type_into(inst.filedff->edit, QStringLiteral("/mods/landstal.TXD"));
  save_screenshot(inst, QStringLiteral("installer-window-typed"));

  QTest::mouseClick(inst.btn_validate, Qt::LeftButton);
  QCOMPARE(inst.ideline->text(), ide);
  QCOMPARE(inst.modline->text(), long_line.join(' '));  // the last text sorted in as carmods
  QVERIFY(inst.colorline->text().isEmpty());
  QVERIFY(inst.filedff->edit->text().isEmpty());
  QCOMPARE(inst.filetxd->edit->text(), QStringLiteral("/mods/landstal.TXD"));

  // Exit hides the window; the fields keep their texts.
  QTest::mouseClick(inst.btnexit, Qt::LeftButton);
  QTRY_VERIFY(!inst.isVisible());
  inst.show();
  QVERIFY(QTest::qWaitForWindowExposed(&inst));
  QCOMPARE(inst.ideline->text(), ide);

  // Clear empties the eight fields and the log.
  QTest::mouseClick(inst.btninstall, Qt::LeftButton);
  QVERIFY(!inst.output->toPlainText().isEmpty());
  QTest::mouseClick(inst.btnclear, Qt::LeftButton);
  for (QLineEdit* field : {inst.ideline, inst.cfgline, inst.cfg2line, inst.colorline, inst.modline, inst.filedff->edit,
                           inst.filetxd->edit, inst.filecol->edit}) {
    QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
  }
  QVERIFY(inst.output->toPlainText().isEmpty());
}

void InstallerWindowTest::manualInstallOfDroppedFilesAndTypedLines_data() { add_game_rows(); }

void InstallerWindowTest::manualInstallOfDroppedFilesAndTypedLines() {
  QFETCH(int, kind);
  DemoGame game(kind);
  Program p(game);
  QVERIFY(p.ok);
  InstallerWindow& inst = *p.inst;

  // The cheetah's model and textures offered as landstal's.
  const fs::path mod = game.root.path() / "mod";
  fs::create_directories(mod);
  const std::vector<std::uint8_t> dff = demo_entry(kind, "cheetah.dff");
  const std::vector<std::uint8_t> txd = demo_entry(kind, "cheetah.txd");
  write_file_atomic(mod / "landstal.dff", dff);
  write_file_atomic(mod / "landstal.txd", txd);
  drop_at(inst, inst.filedff, {native(mod / "landstal.dff")});
  drop_at(inst, inst.filetxd, {native(mod / "landstal.txd")});
  const fs::path handling = game.dir / "data" / "handling.cfg";
  const std::string old_handling = line_starting(handling, "LANDSTAL");
  const QString new_handling = changed_handling(old_handling);
  type_into(inst.cfgline, new_handling);
  type_into(inst.colorline, QStringLiteral("landstal,3,1"));

  // Each log line is in the log when the engine reports it.
  QStringList reported;
  bool in_step = true;
  connect(p.w->session(), &TorqSession::log_line, &inst, [&](const QString& line) {
    reported << line;
    const QStringList shown = log_lines(inst);
    in_step = in_step && shown.size() == reported.size() && shown.back() == line;
  });
  QTest::mouseClick(inst.btninstall, Qt::LeftButton);
  QVERIFY(in_step);
  QVERIFY(inst.btninstall->isEnabled());
  const QStringList log = log_lines(inst);
  QCOMPARE(log, reported);
  QCOMPARE(log.front(), QStringLiteral("installing..."));
  QCOMPARE(log.back(), QStringLiteral("Done!"));
  QVERIFY(log.contains(QStringLiteral("No IDE definition, skipped...")));
  QVERIFY(log.contains(QStringLiteral("Replacing handling data...")));
  QVERIFY(log.contains(QStringLiteral("Replacing colors...")));
  QVERIFY(log.contains(QStringLiteral("Replacing model...")));
  QVERIFY(log.contains(QStringLiteral("Replacing textures...")));
  QVERIFY(log.filter(QStringLiteral(" >> Replacing model landstal.dff at index")).size() == 1);
  QVERIFY(p.h.dialogs.errors.isEmpty());
  save_screenshot(inst, QStringLiteral("installer-window-done-%1").arg(kind));

  // The game files as the engine leaves them.
  QCOMPARE(QString::fromStdString(line_starting(handling, "LANDSTAL")), new_handling);
  QCOMPARE(line_starting(game.dir / "data" / "carcols.dat", "landstal"), std::string("landstal,3,1"));
  QVERIFY(starts_with_bytes(archive_entry(game.dir, "landstal.dff"), dff));
  QVERIFY(starts_with_bytes(archive_entry(game.dir, "landstal.txd"), txd));
  QVERIFY(starts_with_bytes(archive_entry(game.dir, "cheetah.dff"), dff));
  // The fields keep what was installed.
  QCOMPARE(inst.filedff->edit->text(), native(mod / "landstal.dff"));
}

void InstallerWindowTest::wheelModWarningBeforeTheIdeFileIsWritten() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InstallerWindow& inst = *p.inst;
  const fs::path ide = game.dir / "data" / "default.ide";
  const std::string original = line_starting(ide, "130,");
  QVERIFY(!original.empty());
  QStringList fields = QString::fromStdString(original).split(',');
  for (QString& field : fields) field = field.trimmed();
  fields[10] = QStringLiteral("89");
  const QString typed = fields.join(QStringLiteral(", "));
  type_into(inst.ideline, typed);

  // While the warning is up the IDE file is as it was.
  std::string ide_while_warning;
  p.h.dialogs.on_error = [&](const QString&) { ide_while_warning = line_starting(ide, "130,"); };
  QTest::mouseClick(inst.btninstall, Qt::LeftButton);
  QCOMPARE(p.h.dialogs.errors.size(), 1);
  const QString warning = p.h.dialogs.errors[0];
  const std::string url = install::InstallerSettings().wheel_mod_url;
  QVERIFY2(warning.contains(QString::fromStdString(url)), qPrintable(warning));
  QVERIFY(warning.contains(QStringLiteral("nowheel.dff")));
  QCOMPARE(ide_while_warning, original);
  QCOMPARE(QString::fromStdString(line_starting(ide, "130,")), typed);
  QCOMPARE(log_lines(inst).back(), QStringLiteral("Done!"));

  // With the wheel mod present there is no warning.
  write_file_atomic(game.dir / "models" / "generic" / "nowheel.dff", std::string("wheel mod"));
  QTest::mouseClick(inst.btninstall, Qt::LeftButton);
  QCOMPARE(p.h.dialogs.errors.size(), 1);
}

void InstallerWindowTest::unreadableDataFileEndsTheInstallWithItsError() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InstallerWindow& inst = *p.inst;
  // carcols.dat gone after the catalogue was loaded: the colours step
  // cannot read it (permissions would not stop an administrator).
  const fs::path carcols = game.dir / "data" / "carcols.dat";
  fs::remove(carcols);
  const fs::path handling = game.dir / "data" / "handling.cfg";
  const std::string old_handling = line_starting(handling, "LANDSTAL");
  const QString new_handling = changed_handling(old_handling);
  type_into(inst.cfgline, new_handling);
  type_into(inst.colorline, QStringLiteral("landstal,3,1"));
  QTest::mouseClick(inst.btninstall, Qt::LeftButton);

  // The error box with the system's text, the log up to the failed step.
  QCOMPARE(p.h.dialogs.errors.size(), 1);
  QVERIFY2(p.h.dialogs.errors[0].contains(QStringLiteral("carcols.dat")), qPrintable(p.h.dialogs.errors[0]));
  const QStringList log = log_lines(inst);
  QVERIFY(log.contains(QStringLiteral("Replacing colors...")));
  QVERIFY(!log.contains(QStringLiteral("Done!")));
  QVERIFY(!log.filter(QStringLiteral(" >> Error: ")).isEmpty());
  // The handling step before it is rolled back.
  QCOMPARE(log.last(), QStringLiteral("Rolled back: 1 file restored"));
  QCOMPARE(line_starting(handling, "LANDSTAL"), old_handling);
  QVERIFY(inst.btninstall->isEnabled());
  save_screenshot(inst, QStringLiteral("installer-window-failed"));
  // The box belongs to the installer, where the Install was clicked.
  QCOMPARE(p.h.dialogs.error_windows.size(), 1);
  QCOMPARE(p.h.dialogs.error_windows[0].data(), static_cast<QWidget*>(&inst));
}

void InstallerWindowTest::errorBoxComesUpOverTheAlwaysOnTopInstaller() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InstallerWindow& inst = *p.inst;
  QVERIFY(inst.isVisible());
  // The real error box, as the program shows it for a failed Install.
  QtDialogs real;
  const QString text = QStringLiteral("Cannot write file C:\\games\\vc\\data\\carcols.dat: Permission denied");
  const SeenBox box = see_box([&] { real.error(&inst, text); }, QStringLiteral("installer-error-box"));
  QVERIFY(box.seen);
  QCOMPARE(box.parent_window.data(), static_cast<QWidget*>(&inst));
  QVERIFY(box.flags.testFlag(Qt::WindowStaysOnTopHint));
  QCOMPARE(box.title, QStringLiteral("Error"));
  QCOMPARE(box.text, text);
  QCOMPARE(box.icon, static_cast<int>(QMessageBox::Critical));
}

void InstallerWindowTest::escapeIsExit() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InstallerWindow& inst = *p.inst;
  QApplication::setActiveWindow(&inst);
  QTRY_VERIFY(inst.isActiveWindow());
  inst.ideline->setFocus();
  QTest::keyClick(inst.ideline, Qt::Key_Escape);
  QTRY_VERIFY(!inst.isVisible());
}

void InstallerWindowTest::runningGameEndsTheProgramWhenTheInstallerIsActivated() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  // Activated while no game runs: nothing happens.
  QApplication::setActiveWindow(p.w);
  QApplication::setActiveWindow(p.inst);
  QTRY_VERIFY(p.inst->isActiveWindow());
  QVERIFY(p.h.terminations.isEmpty());
  const int checks = p.h.probe.calls;
  QVERIFY(checks > 0);
  // The game started meanwhile: the installer's activation finds it.
  p.h.probe.running = true;
  QApplication::setActiveWindow(p.h.windows.about());
  QApplication::setActiveWindow(p.inst);
  QTRY_COMPARE(p.h.terminations, QList<int>({1}));
  QCOMPARE(p.h.dialogs.errors, QStringList({QString::fromLatin1(kGameRunningMessage)}));
}

TORQ_GUI_TEST_MAIN(InstallerWindowTest)
#include "installer_window_test.moc"
