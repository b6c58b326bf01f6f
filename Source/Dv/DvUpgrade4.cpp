#include "DvUpgrade4.h"

void UpgradeId(TVtXMLNode& Node, const std::vector<std::string>& OldNames, const std::vector<std::string>& NewNames,
               const std::string& Prefix, const std::string& Suffix)
{
  for (std::size_t i = 0; i < OldNames.size() && i < NewNames.size(); ++i)
    if (TVtXMLNode* child = Node.ElementOf(Prefix + OldNames[i] + Suffix, false)) child->SetId(Prefix + NewNames[i] + Suffix);
}

void Dv4Upgrade(TDv3SettingsTree& Tree, TDvSettingsKind Kind)
{
  (void)Tree;
  (void)Kind;
}
