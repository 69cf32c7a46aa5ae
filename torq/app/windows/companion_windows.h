// The windows of the open game besides the main window: the installer,
// the description window, the about box, the model details window and the
// data editor. The main window's first frame needs none of them, so each
// is made when it is first asked for, or, whichever comes first, all of
// them once the program is idle after that frame (make_all). Each shows
// the session's state as it is when it is made.
#pragma once

#include <functional>
#include <memory>

namespace torq::app {

class AboutWindow;
class DataEditorWindow;
class Dialogs;
class FileAssociation;
class InfoWindow;
class InstallerWindow;
class TextInputWindow;
class TorqSession;

class CompanionWindows {
 public:
  // `session`, `dialogs` and `association` must outlive the windows.
  CompanionWindows(TorqSession& session, Dialogs& dialogs, FileAssociation& association);
  ~CompanionWindows();
  CompanionWindows(const CompanionWindows&) = delete;
  CompanionWindows& operator=(const CompanionWindows&) = delete;

  // Each window, made now if it was not yet.
  InstallerWindow& installer();
  TextInputWindow& textinput();
  AboutWindow& about();
  InfoWindow& info();
  DataEditorWindow& dataed();

  // Each window if it was made, else nullptr (nothing is made).
  InstallerWindow* installer_if_made() const { return installer_.get(); }
  AboutWindow* about_if_made() const { return about_.get(); }
  InfoWindow* info_if_made() const { return info_.get(); }
  DataEditorWindow* dataed_if_made() const { return dataed_.get(); }

  // Makes the windows not made yet, in the order installer, description,
  // about box, model details, data editor.
  void make_all();

  // Told of the installer and the details window as each is made (the
  // main window wires them to itself and to the 3D view).
  std::function<void(InstallerWindow&)> installer_made;
  std::function<void(InfoWindow&)> info_made;

 private:
  TorqSession& session_;
  Dialogs& dialogs_;
  FileAssociation& association_;
  std::unique_ptr<InstallerWindow> installer_;
  std::unique_ptr<TextInputWindow> textinput_;
  std::unique_ptr<AboutWindow> about_;
  std::unique_ptr<InfoWindow> info_;
  std::unique_ptr<DataEditorWindow> dataed_;
};

}  // namespace torq::app
