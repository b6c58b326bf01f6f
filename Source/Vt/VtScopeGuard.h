// Clean-up that runs as a scope ends, the one idiom for undoing a state on
// every way out of a block:
//
//   FReading = true;
//   const auto reading = VtOnScopeExit([&] { FReading = false; });
//
// VtOnScopeExit runs its action however the scope ends; VtOnScopeFail only
// when the scope is left by an exception, which replaces the
// `catch (...) { undo; throw; }` block. Dismiss() keeps the action from
// running (a step that succeeded and now owns what the action would undo).
// The action must not throw: it runs in a destructor.
#pragma once

#include <exception>
#include <utility>

template <class TAction, bool OnlyOnFailure>
class [[nodiscard]] TVtScopeGuard {
public:
  explicit TVtScopeGuard(TAction AAction) : FAction(std::move(AAction)) {}
  TVtScopeGuard(const TVtScopeGuard&) = delete;
  TVtScopeGuard& operator=(const TVtScopeGuard&) = delete;
  ~TVtScopeGuard()
  {
    if (FActive && (!OnlyOnFailure || std::uncaught_exceptions() > FExceptions)) FAction();
  }
  void Dismiss() { FActive = false; }

private:
  TAction FAction;
  const int FExceptions = std::uncaught_exceptions();
  bool FActive = true;
};

template <class TAction>
TVtScopeGuard<TAction, false> VtOnScopeExit(TAction AAction)
{
  return TVtScopeGuard<TAction, false>(std::move(AAction));
}

template <class TAction>
TVtScopeGuard<TAction, true> VtOnScopeFail(TAction AAction)
{
  return TVtScopeGuard<TAction, true>(std::move(AAction));
}
