#include "LclClasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Copies from another TPen through Assign; a TBrush copies itself into a TPen
// through AssignTo.
class TPen : public TPersistent {
public:
  int Width = 1;
  void Assign(TPersistent* Source) override
  {
    if (auto* pen = dynamic_cast<TPen*>(Source)) {
      Width = pen->Width;
      return;
    }
    TPersistent::Assign(Source);
  }
};

class TBrush : public TPersistent {
public:
  int Style = 0;

protected:
  void AssignTo(TPersistent* Dest) override
  {
    if (auto* pen = dynamic_cast<TPen*>(Dest)) {
      pen->Width = Style;
      return;
    }
    TPersistent::AssignTo(Dest);
  }
};

class TPlain : public TPersistent {};

void ExpectConvertError(TPersistent& Dest, TPersistent* Source, const std::string& Message)
{
  try {
    Dest.Assign(Source);
    ADD_FAILURE() << "no error for " << Message;
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), Message);
  }
}

}  // namespace

TEST(LclPersistent, AssignCopiesKnownClassesEitherWayAndRefusesTheRest)
{
  TPen pen, other;
  other.Width = 5;
  pen.Assign(&other);
  EXPECT_EQ(pen.Width, 5);

  TBrush brush;
  brush.Style = 3;
  pen.Assign(&brush);  // TPen's Assign does not know TBrush: TBrush's AssignTo does
  EXPECT_EQ(pen.Width, 3);

  TPlain plain;
  ExpectConvertError(brush, &pen, "Cannot assign a TPen to a TBrush");
  ExpectConvertError(pen, &plain, "Cannot assign a TPlain to a TPen");
  ExpectConvertError(plain, nullptr, "Cannot assign a nil to a TPlain");
  EXPECT_EQ(pen.Width, 3);
}

TEST(LclPersistent, ComponentsArePersistentAndRefuseAssignByDefault)
{
  TComponent a(nullptr), b(nullptr);
  TPersistent* persistent = &a;
  ExpectConvertError(*persistent, &b, "Cannot assign a TComponent to a TComponent");
}
