/*
 * Decides from one node only: a left node that is no picture settles it, whatever the right holds.
 */
#include "MediaMap.h"

#include "MediaRules.h"

bool TMediaMapTree::GetIsPicture(PVtNode Node) const
{
  if (!Node || !IsValRow(Node)) return false;
  PTagConNode con = GetConNode(Node, fsLeft);
  if (!con) con = GetConNode(Node, fsRight);
  return con && con->Kind == nkVal && con->GetKeyTag() == keyTagVal && con->GetValTag() == valPicture;
}
