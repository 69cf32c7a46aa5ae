// The about box: its texts, its layout growing with the credits and then
// fixed, and its association check box, on a fake association and on the
// freedesktop one in a temporary data folder.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "torq/app/tests/gui_test_support.h"
#include "torq/app/windows/about_window.h"
#include "torq/app/windows/click_area.h"
#include "torq/app/windows/main_window.h"
#include "torq/version.h"
#include "torq/gamedata/gamefolder.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

AboutTexts texts_with_credit_lines(int lines) {
  AboutTexts texts = program_about_texts();
  QStringList credits;
  for (int i = 0; i < lines; ++i) credits << QStringLiteral("Credit line %1").arg(i + 1);
  texts.credits = credits.join('\r');
  return texts;
}

// Measures every rule from Label3's height, because the credits label is the only part that grows.
// The window is that height plus 129, and the Ok button's top is that height plus 74. For example,
// a Label3 100 pixels high means a window 229 high with Ok at y 174, and the check box sharing
// Ok's row.
void check_layout(AboutWindow& about) {
  const int label3 = about.Label3->height();
  QCOMPARE(about.height(), label3 + 129);
  QCOMPARE(about.btn_ok->y(), label3 + 74);
  QCOMPARE(about.asociate->y(), about.btn_ok->y());
  // The user cannot change the height.
  QCOMPARE(about.minimumHeight(), about.height());
  QCOMPARE(about.maximumHeight(), about.height());
  // The credits label keeps the width of the label above it whatever its height.
  QCOMPARE(about.Label3->width(), about.Label2->width());
  // Nothing lies outside the window or on top of the credits.
  QVERIFY(about.rect().contains(about.btn_ok->geometry()));
  QVERIFY(about.rect().contains(about.asociate->geometry()));
  QVERIFY(about.Label3->geometry().bottom() < about.btn_ok->y());
}

}  // namespace

class AboutTest : public QObject {
  Q_OBJECT

 private slots:
  void textsOfTheHelpButton();
  void heightGrowsWithCreditsAndIsFixed();
  void checkBoxShowsAndChangesTheAssociation();
  void checkBoxOnTheFreedesktopAssociation();
};

// Opens the box as a user does, through the help click area of the main window. The fake dialogs'
// on_exec hook runs in place of exec(): it shows the dialog, checks it and leaves it through Ok.
void AboutTest::textsOfTheHelpButton() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  AboutWindow* about = h.windows.about();
  bool shown = false;
  h.dialogs.on_exec = [&](QDialog& dialog) {
    shown = true;
    // The checks sit in a lambda called at once because QCOMPARE and QVERIFY return from the
    // enclosing function on failure. Here that function returns void, so the hook can still go on
    // to return the dialog's result.
    [&] {
      QCOMPARE(&dialog, static_cast<QDialog*>(about));
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      save_screenshot(dialog, QStringLiteral("about-box"));
      QCOMPARE(about->windowTitle(), QStringLiteral("About"));
      QCOMPARE(about->Label1->text(), QStringLiteral("Gearloft Mod Manager\nVersion %1").arg(QLatin1String(kVersion)));
      QVERIFY(about->Label3->text().startsWith(QStringLiteral("Credits:\n")));
      QCOMPARE(about->asociate->text(), QStringLiteral("Asociate trq files with Gearloft Mod Manager"));
      QCOMPARE(about->btn_ok->text(), QStringLiteral("&Ok"));
      check_layout(*about);
      QTest::mouseClick(about->btn_ok, Qt::LeftButton);
    }();
    return dialog.result();
  };
  ClickArea* help = h.windows.torq->click_area(QStringLiteral("helpbtn"));
  QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
  // `shown` proves the click reached exec through the fake; the box must then be hidden because Ok
  // closed it.
  QVERIFY(shown);
  QVERIFY(!about->isVisible());
}

void AboutTest::heightGrowsWithCreditsAndIsFixed() {
  FakeDialogs dialogs;
  FakeAssociation association;
  AboutWindow about(dialogs, association);
  int previous = 0;
  // `previous` starts at 0, so the first pass only checks the layout; each later pass must be
  // taller than the one before.
  for (int lines : {1, 3, 8}) {
    about.lay_out(texts_with_credit_lines(lines));
    check_layout(about);
    QVERIFY2(about.height() > previous, qPrintable(QStringLiteral("%1 lines").arg(lines)));
    previous = about.height();
  }
  // Fewer lines again: the limits are lifted first, so it shrinks.
  about.lay_out(texts_with_credit_lines(1));
  check_layout(about);
  QVERIFY(about.height() < previous);
  // Each credit line adds the same height.
  about.lay_out(texts_with_credit_lines(2));
  const int two = about.height();
  about.lay_out(texts_with_credit_lines(4));
  const int four = about.height();
  about.lay_out(texts_with_credit_lines(6));
  QCOMPARE(about.height() - four, four - two);
}

void AboutTest::checkBoxShowsAndChangesTheAssociation() {
  FakeDialogs dialogs;
  FakeAssociation association;
  AboutWindow about(dialogs, association);
  about.lay_out(program_about_texts());
  QVERIFY(!about.asociate->isChecked());
  // The fake records each call made on it as a string, so an empty list means laying out only read
  // the association.
  QVERIFY(association.calls.empty());  // showing changes nothing

  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  // Clicks 8 pixels in from the check box's left edge at half its height, away from the end of its
  // long text.
  QTest::mouseClick(about.asociate, Qt::LeftButton, {}, QPoint(8, about.asociate->height() / 2));
  QCOMPARE(association.calls, std::vector<std::string>({"associate trq Gearloft MOD"}));
  QVERIFY(about.asociate->isChecked());

  QTest::mouseClick(about.asociate, Qt::LeftButton, {}, QPoint(8, about.asociate->height() / 2));
  QCOMPARE(association.calls.back(), std::string("dissociate trq"));
  QVERIFY(!about.asociate->isChecked());

  // Shown again, the box reads the association in place.
  association.associated = true;
  // Laying out again picks up the association state, now reported as set, without writing it: the
  // call count stays at the two made by the clicks.
  about.lay_out(program_about_texts());
  QVERIFY(about.asociate->isChecked());
  QCOMPARE(association.calls.size(), std::size_t{2});
}

// Points the freedesktop data and config folders into a temporary home, so the real association,
// if any, is neither read nor changed.
void AboutTest::checkBoxOnTheFreedesktopAssociation() {
  TempDir home("torq-about-xdg");
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home.path() / "data").string()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.path() / "config").string()));
  XdgFileAssociation association(XdgFolders::from_environment(), {"/usr/bin/torq", "--game", "/games/vc"}, "icon");
  FakeDialogs dialogs;
  AboutWindow about(dialogs, association);
  about.lay_out(program_about_texts());
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QVERIFY(!about.asociate->isChecked());

  QTest::mouseClick(about.asociate, Qt::LeftButton, {}, QPoint(8, about.asociate->height() / 2));
  QVERIFY(about.asociate->isChecked());
  // Ticking writes three files: the MIME package and the desktop entry under the data folder, and
  // mimeapps.list under the config folder.
  QVERIFY(fs::exists(home.path() / "data" / "mime" / "packages" / "torq-package.xml"));
  QVERIFY(fs::exists(home.path() / "data" / "applications" / "torq-package.desktop"));
  QVERIFY(fs::exists(home.path() / "config" / "mimeapps.list"));

  QTest::mouseClick(about.asociate, Qt::LeftButton, {}, QPoint(8, about.asociate->height() / 2));
  QVERIFY(!about.asociate->isChecked());
  // Unticking removes the MIME package again, and no error dialog may have been raised on either
  // click.
  QVERIFY(!fs::exists(home.path() / "data" / "mime" / "packages" / "torq-package.xml"));
  QVERIFY(dialogs.errors.isEmpty());
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_CONFIG_HOME");
}

TORQ_GUI_TEST_MAIN(AboutTest)
#include "about_test.moc"
