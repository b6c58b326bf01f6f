// Helpers of the tests that store text settings.
#pragma once

#include "VtXML.h"

#include <string>
#include <vector>

// The names of the child elements of Node, in order.
inline std::vector<std::string> TextSettingsChildNames(const TVtXMLElement& Node)
{
  std::vector<std::string> names;
  for (int i = 0; i < Node.ChildCount(); ++i) names.push_back(Node.Child(i)->Id());
  return names;
}
