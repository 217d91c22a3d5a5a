/*
 * Table-driven test of TPlatformChoice::ForEnvironment, which returns "xcb" only for a Wayland
 * session that also has DISPLAY and no non-empty QT_QPA_PLATFORM, and "" otherwise. A session
 * counts as Wayland by XDG_SESSION_TYPE in any letter case, or by WAYLAND_DISPLAY alone.
 */
#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include "core/PlatformChoice.h"

using qv::TPlatformChoice;

namespace {

struct TCase {
    const char* Name;
    QList<QPair<QString, QString>> Env;
    QByteArray Expected;
};

// Lets gtest print a failing parameter by its case name instead of as raw bytes.
void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.Name;
}

class PlatformChoiceTest : public ::testing::TestWithParam<TCase> {};

TEST_P(PlatformChoiceTest, ChoosesXcbOnlyForAWaylandSessionWithAnXDisplay) {
    // A fresh environment starts empty, so only the case's variables count, not those of the
    // running process.
    QProcessEnvironment env;
    for (const auto& [name, value] : GetParam().Env) {
        env.insert(name, value);
    }
    EXPECT_EQ(TPlatformChoice::ForEnvironment(env), GetParam().Expected);
}

// The last argument names each instance after its case, which is why the names contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PlatformChoiceTest,
    ::testing::Values(
        TCase{
            "WaylandSessionWithXWayland",
            {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
            "xcb"},
        TCase{"SessionTypeInCapitals", {{"XDG_SESSION_TYPE", "Wayland"}, {"DISPLAY", ":0"}}, "xcb"},
        TCase{"WaylandDisplayWithoutSessionType",
              {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}},
              "xcb"},
        TCase{"UsersOwnPlatformWins",
              {{"XDG_SESSION_TYPE", "wayland"},
               {"WAYLAND_DISPLAY", "wayland-0"},
               {"DISPLAY", ":0"},
               {"QT_QPA_PLATFORM", "wayland"}},
              ""},
        TCase{"EmptyUserPlatformIsUnset",
              {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}},
              "xcb"},
        TCase{"WaylandWithoutXWayland",
              {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
              ""},
        TCase{"X11Session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, ""},
        TCase{"NoSessionAtAll", {}, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
