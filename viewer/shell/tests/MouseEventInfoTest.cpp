/*
 * Feeds CMouseEventInfo sequences of mouse messages through SetFromFlags and checks its public
 * fields as the messages go in. Order matters, because the record judges each message against what
 * earlier ones left in it: the left button counts after two down messages, a modifier key after
 * one, and a wheel gesture lasts until the pointer moves far enough. Reset and TakeDelta change
 * the record between messages.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "viewer/shell/MouseEventInfo.h"

namespace {

constexpr UINT kMouseL = CMouseEventInfo::kLeftButton;
constexpr UINT kMouseShift = CMouseEventInfo::kShift;
constexpr UINT kMouseCtrl = CMouseEventInfo::kControl;

struct MouseMessage {
  UINT flags;
  double x;
  double y;
  std::int16_t wheel;
};

// What the record says about the left button after one message.
struct MouseLeftState {
  bool pressed;
  bool released;
  bool drag;
};

struct MouseLeftCase {
  const char* name;
  std::vector<MouseMessage> messages;
  // Needs one entry per message, since the loop indexes it by the position in messages.
  std::vector<MouseLeftState> after;
};

// Press and drag rise together on the second down message in a row, so a button down for a single
// message gives neither a press nor a release. After three downs the press flag has already fallen
// when the release rises; after only two, both are up in the same message, and a reader of the
// flags has to expect that.
TEST(MouseEventInfo, LeftPressNeedsTwoDownMessagesAndReleaseTwoBeforeUp) {
  const std::vector<MouseLeftCase> cases = {
      {"click of one message", {{kMouseL, 1, 1, 0}, {0, 2, 2, 0}}, {{false, false, false}, {false, false, false}}},
      {"three down then up",
       {{kMouseL, 10, 20, 0}, {kMouseL, 11, 21, 0}, {kMouseL, 12, 22, 0}, {0, 13, 23, 0}, {0, 14, 24, 0}},
       {{false, false, false}, {true, false, true}, {false, false, true}, {false, true, false}, {false, false, false}}},
      // The release right after the press keeps the press flag.
      {"two down then up",
       {{kMouseL, 5, 5, 0}, {kMouseL, 6, 6, 0}, {0, 7, 7, 0}, {0, 8, 8, 0}},
       {{false, false, false}, {true, false, true}, {true, true, false}, {false, false, false}}},
      {"down up down down",
       {{kMouseL, 1, 1, 0}, {0, 1, 1, 0}, {kMouseL, 1, 1, 0}, {kMouseL, 1, 1, 0}},
       {{false, false, false}, {false, false, false}, {false, false, false}, {true, false, true}}},
  };
  for (const MouseLeftCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record per case, because button history left by the previous case would count
    // towards the two messages.
    CMouseEventInfo info;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      const MouseMessage& m = c.messages[i];
      info.SetFromFlags(m.flags, m.x, m.y, m.wheel);
      SCOPED_TRACE(i);
      EXPECT_EQ(info.m_bLeftPressed, c.after[i].pressed);
      EXPECT_EQ(info.m_bLeftReleased, c.after[i].released);
      EXPECT_EQ(info.m_bLeftDrag, c.after[i].drag);
      EXPECT_EQ(info.m_dX, m.x);
      EXPECT_EQ(info.m_dY, m.y);
    }
  }
}

TEST(MouseEventInfo, PressAndReleasePositionsAreThoseOfThePreviousMessage) {
  CMouseEventInfo info;
  info.SetFromFlags(kMouseL, 10, 20, 0);
  info.SetFromFlags(kMouseL, 11, 21, 0);
  // The press is recognised at 11,21 but placed at 10,20, where the button first went down.
  // Likewise the release seen at 13,23 is placed at 12,22, the last message with the button down.
  EXPECT_EQ(info.m_dPressX, 10);
  EXPECT_EQ(info.m_dPressY, 20);
  info.SetFromFlags(kMouseL, 12, 22, 0);
  info.SetFromFlags(0, 13, 23, 0);
  EXPECT_EQ(info.m_dReleaseX, 12);
  EXPECT_EQ(info.m_dReleaseY, 22);
  EXPECT_EQ(info.m_dDX, 1);
  EXPECT_EQ(info.m_dDY, 1);
  // The press position stays until the next press.
  EXPECT_EQ(info.m_dPressX, 10);
}

TEST(MouseEventInfo, ModifierEdgesAndDragModifiers) {
  // Pointers to members let one loop check both keys; otherHeld shows that one key's bit does not
  // reach the other key's field.
  struct KeyCase {
    const char* name;
    UINT bit;
    bool CMouseEventInfo::*pressed;
    bool CMouseEventInfo::*held;
    bool CMouseEventInfo::*released;
    bool CMouseEventInfo::*dragWith;
    bool CMouseEventInfo::*otherHeld;
  };
  const KeyCase keys[] = {
      {"Shift", kMouseShift, &CMouseEventInfo::m_bShiftPressed, &CMouseEventInfo::m_bShiftHeld,
       &CMouseEventInfo::m_bShiftReleased, &CMouseEventInfo::m_bDragWithShift, &CMouseEventInfo::m_bControlHeld},
      {"Control", kMouseCtrl, &CMouseEventInfo::m_bControlPressed, &CMouseEventInfo::m_bControlHeld,
       &CMouseEventInfo::m_bControlReleased, &CMouseEventInfo::m_bDragWithControl, &CMouseEventInfo::m_bShiftHeld},
  };
  // Key state per message and the expected pressed / held / released after it.
  const bool down[] = {false, true, true, false, false, true};
  const bool pressed[] = {false, true, false, false, false, true};
  const bool held[] = {false, true, true, false, false, true};
  // The released flag outlasts its message and even the next press, unlike the pressed flag; the
  // Reset below takes it down.
  const bool released[] = {false, false, false, true, true, true};
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.name);
    CMouseEventInfo info;
    for (size_t i = 0; i < std::size(down); ++i) {
      SCOPED_TRACE(i);
      info.SetFromFlags(down[i] ? k.bit : 0, 0, 0, 0);
      EXPECT_EQ(info.*k.pressed, pressed[i]);
      EXPECT_EQ(info.*k.held, held[i]);
      EXPECT_EQ(info.*k.released, released[i]);
      EXPECT_FALSE(info.*k.otherHeld);
    }
    // A left drag with the key held.
    info.SetFromFlags(k.bit | kMouseL, 1, 1, 0);
    EXPECT_FALSE(info.*k.dragWith);
    info.SetFromFlags(k.bit | kMouseL, 2, 2, 0);
    EXPECT_TRUE(info.*k.dragWith);
    // Letting go of the key ends only the drag with that key; the plain left drag goes on.
    info.SetFromFlags(kMouseL, 3, 3, 0);
    EXPECT_FALSE(info.*k.dragWith);
    EXPECT_TRUE(info.m_bLeftDrag);
    info.Reset();
    EXPECT_FALSE(info.*k.released);
    EXPECT_FALSE(info.m_bLeftDrag);
  }
}

TEST(MouseEventInfo, ButtonFlagsComeFromTheirBits) {
  CMouseEventInfo info;
  info.SetFromFlags(0x3F, 0, 0, 0);
  EXPECT_TRUE(info.m_bLButton && info.m_bRButton && info.m_bShift && info.m_bControl && info.m_bMButton &&
              info.m_bXButton1);
  info.SetFromFlags(0x02, 0, 0, 0);
  EXPECT_TRUE(info.m_bRButton);
  EXPECT_FALSE(info.m_bLButton || info.m_bShift || info.m_bControl || info.m_bMButton || info.m_bXButton1);
  info.SetFromFlags(0x20, 0, 0, 0);
  EXPECT_TRUE(info.m_bXButton1);
  EXPECT_FALSE(info.m_bRButton);
}

TEST(MouseEventInfo, WheelGestureEndsAtTheFirstLargeEnoughMove) {
  struct WheelStep {
    MouseMessage message;
    bool started;
    bool moved;
    bool active;
    bool withShift;
  };
  // Movement is measured from the previous message, not from the start of the gesture: at 5.04 the
  // pointer is 0.04 away from the start on both axes, 0.0032 squared, yet the gesture goes on
  // because the last step was only 0.0008.
  const std::vector<WheelStep> steps = {
      {{0, 5, 5, 0}, false, false, false, false},
      {{kMouseShift, 5, 5, 120}, true, false, true, true},
      // Squared movement 0.0008: the gesture goes on.
      {{kMouseShift, 5.02, 5.02, 120}, false, false, true, true},
      {{kMouseShift, 5.04, 5.04, 0}, false, false, true, true},
      // Squared movement 0.0018 ends it.
      {{kMouseShift, 5.07, 5.07, 0}, false, true, false, false},
      {{kMouseShift, 5.07, 5.07, 0}, false, false, false, false},
      // A new turn while the pointer moves starts a gesture (the start wins over the move).
      {{0, 9, 9, -120}, true, false, true, false},
      // The delta stays nonzero: no new start, a large move ends it.
      {{0, 12, 9, -120}, true, true, false, false},
  };
  CMouseEventInfo info;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const WheelStep& s = steps[i];
    info.SetFromFlags(s.message.flags, s.message.x, s.message.y, s.message.wheel);
    // A large move straight after the start leaves this flag up, so the last two steps both expect
    // it.
    EXPECT_EQ(info.m_bWheelStarted, s.started);
    EXPECT_EQ(info.m_bWheelMoved, s.moved);
    EXPECT_EQ(info.m_bWheelActive, s.active);
    EXPECT_EQ(info.m_bWheelWithShift, s.withShift);
    EXPECT_FALSE(info.m_bWheelWithControl);
    EXPECT_EQ(info.m_nWheelDelta, s.message.wheel);
  }
}

TEST(MouseEventInfo, TakeDeltaLetsSmallMovesAccumulate) {
  CMouseEventInfo info;
  info.SetFromFlags(0, 10, 20, 0);
  info.SetFromFlags(0, 13, 24, 0);
  // Takes the last delta back out of the stored position: 13 - 3 = 10 and 24 - 4 = 20. The next
  // message, at 14,25, is then measured from 10,20 and gives 4 and 5 instead of 1 and 1.
  EXPECT_EQ(info.TakeDelta(), 10);
  EXPECT_EQ(info.m_dY, 20);
  info.SetFromFlags(0, 14, 25, 0);
  EXPECT_EQ(info.m_dDX, 4);
  EXPECT_EQ(info.m_dDY, 5);
}

}  // namespace
