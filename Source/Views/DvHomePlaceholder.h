// The framework's home view until a real one registers (HomeViewClass): it
// shows the product name, the version and how to compare from the command
// line. No comparison kind has a view of its own yet, so every session class
// falls back to it and it takes the session calls too: it makes the session
// from the data or node (FileNew, DirNew, New, Open, Clone) as a view-less
// session is made, gives it the data's launcher id as its exit-code
// receiver, runs it through the session's ordinary jobs (never blocking the
// loop) and shows the session kind, each side's spec and, once known, the
// verdict with its exit code. Its tab caption is the session's caption.
//
// A placeholder still holding a launcher id when its session ends (the view
// closes, or another session replaces it) answers that launcher
// DvPlaceholderNoResultCode once, so a waiting launcher never hangs.
#pragma once

#include "DvViews.h"

#include <cstdint>
#include <memory>
#include <string>

class TLabel;

inline constexpr TVtResourceString SHomePlaceholderCaption{"dvhomeplaceholder.scaption", "Home"};
inline constexpr TVtResourceString SHomePlaceholderUsage{
    "dvhomeplaceholder.susage", "To compare files or folders, run: duvessa LEFT RIGHT"};
inline constexpr TVtResourceString SHomePlaceholderRunning{"dvhomeplaceholder.srunning", "Comparing..."};
inline constexpr TVtResourceString SHomePlaceholderVerdict{"dvhomeplaceholder.sverdict", "%0:s (exit code %1:d)"};
inline constexpr TVtResourceString SHomePlaceholderFailed{"dvhomeplaceholder.sfailed",
                                                          "No result: %0:s (exit code %1:d)"};
inline constexpr TVtResourceString SHomePlaceholderNoKind{"dvhomeplaceholder.snokind",
                                                          "No comparison kind is registered for this request."};

// The code a launcher gets when the placeholder's session ended without a
// result.
inline constexpr std::int32_t DvPlaceholderNoResultCode = 102;

class TDvHomePlaceholderView : public TView {
public:
  static const TViewClassRec ClassRec;
  explicit TDvHomePlaceholderView(TComponent* AOwner);
  ~TDvHomePlaceholderView() override;

  void Deactivate() override {}
  void InvalidateTaskbarThumbnail(bool /*Value*/) override {}
  void PropsChanged(void* /*Sender*/) override {}
  void Close() override;
  void Clone(TSession* ASession, bool Duplicate) override;
  void DirNew(const TDirSessionData& Data) override;
  void FileNew(const TFileSessionData& Data, TDirBaseSession* Parent) override;
  void Open(TVtXMLElement* Node) override;
  // A new empty session of SessionClass (the class SessionViewNew asked for).
  void NewOfClass(TSessionClass SessionClass);

  // What the view shows, one line each: title, version, usage, then the
  // session's kind, its sides' specs and the verdict.
  std::string Text() const;
  // The verdict's exit code, once known; -1 before.
  std::int32_t ResultCode() const { return FResultCode; }

private:
  void StartSession(std::unique_ptr<TSession> ASession);
  void EndSession();
  void SessionJobStatusChanged(void* Sender);
  void SessionCompareInfoChanged(void* Sender);
  void Deliver();
  void UpdateText();

  std::unique_ptr<TSession> FOwnedSession;
  TLabel* FTitleLabel = nullptr;
  TLabel* FInfoLabel = nullptr;
  std::string FVerdict;
  std::int32_t FResultCode = -1;
};
