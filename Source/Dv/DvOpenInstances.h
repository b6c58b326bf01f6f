// The open objects of a settings store (open sessions, open profiles): the
// store tells them when their saved nodes change. The store's lock guards the
// list; these helpers only keep its shape.
#pragma once

#include "VtClasses.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Appends Item, growing a full list to the larger of twice its count and 10.
template <typename T>
void DvInstanceAdd(std::vector<T*>& List, T* Item)
{
  if (List.size() == List.capacity())
    List.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(List.size()), 10)));
  List.push_back(Item);
}

// Removes Item, the last entry taking its place; nothing when it is absent.
template <typename T>
void DvInstanceRemove(std::vector<T*>& List, T* Item)
{
  const auto it = std::find(List.begin(), List.end(), Item);
  if (it == List.end()) return;
  *it = List.back();
  List.pop_back();
}
