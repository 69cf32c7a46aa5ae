/*
 * Owns the companion windows and creates each one on its first request, then returns the same
 * window on later calls. When installer_made or info_made is set, it is called once with the new
 * window so that the caller can wire it up. make_all creates all five windows at once.
 */
#include "torq/app/windows/companion_windows.h"

#include "torq/app/windows/about_window.h"
#include "torq/app/windows/data_editor_window.h"
#include "torq/app/windows/info_window.h"
#include "torq/app/windows/installer_window.h"
#include "torq/app/windows/textinput_window.h"

namespace torq::app {

CompanionWindows::CompanionWindows(TorqSession& session, Dialogs& dialogs, FileAssociation& association)
    : session_(session), dialogs_(dialogs), association_(association) {}

// Defined here, where all five window types are complete, so that the unique_ptr members can
// delete them.
CompanionWindows::~CompanionWindows() = default;

InstallerWindow& CompanionWindows::installer() {
  if (!installer_) {
    installer_ = std::make_unique<InstallerWindow>(session_, dialogs_);
    if (installer_made) installer_made(*installer_);
  }
  return *installer_;
}

TextInputWindow& CompanionWindows::textinput() {
  if (!textinput_) textinput_ = std::make_unique<TextInputWindow>();
  return *textinput_;
}

AboutWindow& CompanionWindows::about() {
  if (!about_) about_ = std::make_unique<AboutWindow>(dialogs_, association_);
  return *about_;
}

InfoWindow& CompanionWindows::info() {
  if (!info_) {
    info_ = std::make_unique<InfoWindow>(session_, dialogs_);
    if (info_made) info_made(*info_);
  }
  return *info_;
}

DataEditorWindow& CompanionWindows::dataed() {
  // Deliberately unwired: the data editor's only way in is the hidden "Edit Data..." menu item.
  if (!dataed_) dataed_ = std::make_unique<DataEditorWindow>();
  return *dataed_;
}

void CompanionWindows::make_all() {
  installer();
  textinput();
  about();
  info();
  dataed();
}

}  // namespace torq::app
