// The screen: the application's forms in activation order (front to back:
// Qt has no z-order query, so activation keeps the list), the data modules,
// the cursors (the cursor registry's) with the global override cursor, and
// the monitors.
#pragma once

#include "LclCursors.h"
#include "LclGraphics.h"
#include "LclTypes.h"
#include "VtComponent.h"

#include <QCursor>

#include <map>
#include <memory>
#include <vector>

class QScreen;
class TCustomForm;
class TDataModule;
class TForm;
class TWinControl;

enum TMonitorDefaultTo : std::uint8_t { mdNearest, mdNull, mdPrimary };

// One screen of the desktop.
class TMonitor {
public:
  explicit TMonitor(QScreen* AScreen) : FScreen(AScreen) {}

  QScreen* Handle() const { return FScreen; }
  int MonitorNum() const;
  bool Primary() const;
  TRect BoundsRect() const;
  TRect WorkareaRect() const;
  int Left() const { return BoundsRect().Left; }
  int Top() const { return BoundsRect().Top; }
  int Width() const { return BoundsRect().Width(); }
  int Height() const { return BoundsRect().Height(); }
  int PixelsPerInch() const { return 96; }

private:
  QScreen* FScreen;
};

class TScreen : public TComponent {
public:
  TScreen();
  ~TScreen() override;

  // Forms, front to back: CustomForms are all forms, Forms the TForms of them.
  int CustomFormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* CustomForms(int Index) const;
  int FormCount() const;
  TForm* Forms(int Index) const;
  // The form activated last (while still shown), or null.
  TCustomForm* ActiveCustomForm() const { return FActiveCustomForm; }
  TForm* ActiveForm() const;
  // The active form's ActiveControl.
  TWinControl* ActiveControl() const;

  // The data modules made since the screen exists (the screen installs the
  // AddDataModule hook; a freed module leaves the list).
  int DataModuleCount() const { return static_cast<int>(FDataModules.size()); }
  TDataModule* DataModules(int Index) const;
  void AddDataModule(TDataModule* DataModule);
  void RemoveDataModule(TDataModule* DataModule);
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The cursor registry (LclCursors.h): what cursor Index shows now, a
  // registered one or the standard shape; writing registers Handle under
  // Index (nullptr drops the registered one).
  QCursor Cursors(TCursor Index) const;
  void SetCursors(TCursor Index, HCURSOR Handle);
  // The global override cursor; crDefault lifts it.
  TCursor Cursor() const;
  void SetCursor(TCursor Value);

  // Monitors. A point or rectangle on no screen gives the nearest one
  // (mdNearest), null (mdNull) or the primary one (mdPrimary).
  int MonitorCount() const;
  TMonitor* Monitors(int Index) const;
  TMonitor* PrimaryMonitor() const;
  TMonitor* MonitorFromPoint(TPoint P, TMonitorDefaultTo Default = mdNearest) const;
  TMonitor* MonitorFromRect(const TRect& R, TMonitorDefaultTo Default = mdNearest) const;
  // The primary monitor's work area and size.
  TRect WorkAreaRect() const;
  int Width() const;
  int Height() const;
  int PixelsPerInch() const { return 96; }
  // The font of icon captions: the application font.
  TFont& IconFont() { return FIconFont; }

  // Disables every enabled, visible form except SkipForm for a modal session
  // and returns them; EnableForms enables those of the list still alive and
  // empties it.
  std::vector<TCustomForm*> DisableForms(TCustomForm* SkipForm);
  void EnableForms(std::vector<TCustomForm*>& List);

  // For the forms: a new form joins at the back, a freed one leaves; an
  // activated one moves to the front and becomes the active form; when the
  // active form hides, the frontmost other visible form becomes active.
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  void FormActivated(TCustomForm* Form);
  void FormDeactivated(TCustomForm* Form);

private:
  TMonitor* MonitorOf(QScreen* S) const;
  void DataModuleMade(void* Sender, TDataModule* DataModule);

  std::vector<TCustomForm*> FForms;  // front to back, not owned
  TCustomForm* FActiveCustomForm = nullptr;
  std::vector<TDataModule*> FDataModules;  // not owned
  mutable std::map<QScreen*, std::unique_ptr<TMonitor>> FMonitors;
  TFont FIconFont;
};

// The screen object; set while a TLclQApplication exists.
extern TScreen* Screen;
