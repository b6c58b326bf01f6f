// Counts the OnChanging and OnChange notices of an object (a string list, a
// mask set) and checks that they name it as their sender.
#pragma once

#include "VtClasses.h"

#include <gtest/gtest.h>

#include <utility>

struct TChangeCounter {
  void* Expected = nullptr;
  int Changing = 0;
  int Changed = 0;
  void OnChanging(void* Sender) { EXPECT_EQ(Sender, Expected); ++Changing; }
  void OnChanged(void* Sender) { EXPECT_EQ(Sender, Expected); ++Changed; }
  template <typename T>
  void Attach(T& Object)
  {
    Expected = &Object;
    Object.OnChanging = VtMethod<&TChangeCounter::OnChanging>(this);
    Object.OnChange = VtMethod<&TChangeCounter::OnChanged>(this);
  }
  // Both counts since the last call, which resets them.
  std::pair<int, int> Take()
  {
    const std::pair<int, int> result{Changing, Changed};
    Changing = Changed = 0;
    return result;
  }
};
