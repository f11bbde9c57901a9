// The editor closed with each panel, prompt or menu a user may leave open: whatever is open goes
// with it. The open-and-close cycles under real-time audio and load start threads of their own and
// live with the thread tests (tests/threads).
#include "EditorOpenCloseSupport.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
using test::contentOf;
using test::LeftBehind;
using test::openActions;
using test::openInWindow;
using test::pumpFor;

TEST (EditorOpenCloseStress, WhateverIsLeftOpenGoesWithTheEditor)
{
    const LeftBehind before;
    VeskEQProcessor processor;
    for (const auto& action : openActions())
    {
        {
            auto editor = openInWindow (processor);
            pumpFor (50);
            action.open (contentOf (*editor));
            ASSERT_TRUE (action.isOpen (contentOf (*editor))) << action.name;
            pumpFor (50);
        }
        EXPECT_TRUE (before.nothingLeft()) << before.describe() << " after closing with the " << action.name << " open";
    }
}
} // namespace
} // namespace vesk
