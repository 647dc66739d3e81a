// Names from clients must keep their identity when they become ANSI text.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/text.h"

namespace platform {
namespace {

TEST(StrictAnsiFromWideTest, GivesTextOnlyWhenEveryCharacterHasItsOwnForm) {
    EXPECT_EQ(StrictAnsiFromWide(nullptr), std::string());
    EXPECT_EQ(StrictAnsiFromWide(L""), std::string());
    EXPECT_EQ(StrictAnsiFromWide(L"Kotelna.T_1"), std::string("Kotelna.T_1"));
    // what comes out must come back as the same characters, whatever the code page of the user
    for (const wchar_t* name : {L"Kotelna.T_1", L"a\u00E9b", L"\u0141od\u017A", L"x\u4E2D", L"\u221E", L"\uFF21"}) {
        SCOPED_TRACE(testing::Message() << "character " << std::hex << static_cast<unsigned>(name[1]));
        std::optional<std::string> ansi = StrictAnsiFromWide(name);
        if (ansi) {
            EXPECT_EQ(WideFromAnsi(*ansi), std::wstring(name));
        }
    }
    // the full-width letter A has a best-fit "A" in every single-byte code page, which would name another item
    EXPECT_NE(StrictAnsiFromWide(L"\uFF21"), std::optional<std::string>("A"));
}

}  // namespace
}  // namespace platform
