#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>

#include "core/ColorScheme.h"
#include "support/PortalBus.h"
#include "support/TestEnv.h"

using namespace qv;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::TPortalSettings;
using quorvel::test::TPrivateBus;

namespace {

// The application palette as a dark or a light desktop theme sets it, the one before restored
// at the end.
class TPaletteHold {
  public:
    explicit TPaletteHold(bool dark) : FSaved(QApplication::palette()) { Set(dark); }
    ~TPaletteHold() { QApplication::setPalette(FSaved); }
    static void Set(bool dark) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window,
                         dark ? QColor(0x2a, 0x2a, 0x2a) : QColor(0xef, 0xef, 0xef));
        palette.setColor(QPalette::WindowText,
                         dark ? QColor(0xee, 0xee, 0xee) : QColor(0x10, 0x10, 0x10));
        QApplication::setPalette(palette);
    }

  private:
    QPalette FSaved;
};

}  // namespace

// What the portal says wins over the palette; "no preference" leaves it to the palette; an old
// portal that knows only "Read" is read too.
TEST(ColorSchemeTest, ThePortalsValueDecidesAndNoPreferenceLeavesItToThePalette) {
    TPrivateBus bus;
    ASSERT_TRUE(bus.IsUp());
    struct TCase {
        const char* name;
        uint portal;
        bool knowsReadOne;
        bool darkPalette;
        bool dark;
    };
    const TCase cases[] = {
        {"prefers dark, light palette", 1, true, false, true},
        {"prefers light, dark palette", 2, true, true, false},
        {"no preference, dark palette", 0, true, true, true},
        {"no preference, light palette", 0, true, false, false},
        {"old portal, prefers dark", 1, false, false, true},
        {"old portal, prefers light", 2, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPaletteHold palette(c.darkPalette);
        TPortalSettings portal(bus, c.portal, c.knowsReadOne);
        TColorScheme scheme(bus.Connect());
        ASSERT_TRUE(ProcessEventsUntil([&] { return scheme.PortalAnswered(); }));
        EXPECT_EQ(scheme.PortalValue(), std::optional<uint>(c.portal));
        EXPECT_EQ(scheme.IsDark(), c.dark);
        EXPECT_GE(portal.Reads(), 1);
    }
}

// The portal signals the desktop's change: the scheme follows at once, and says so once per
// change.
TEST(ColorSchemeTest, FollowsTheDesktopsChangeWhileRunning) {
    TPrivateBus bus;
    ASSERT_TRUE(bus.IsUp());
    TPaletteHold palette(false);
    TPortalSettings portal(bus, 2);
    TColorScheme scheme(bus.Connect());
    ASSERT_TRUE(ProcessEventsUntil([&] { return scheme.PortalAnswered(); }));
    EXPECT_FALSE(scheme.IsDark());
    QSignalSpy changed(&scheme, &TColorScheme::Changed);

    portal.SetScheme(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return scheme.IsDark(); }));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(changed[0][0].toBool());

    // The same value again is no change; the palette does not count while the portal prefers.
    portal.SetScheme(1);
    TPaletteHold::Set(false);
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(changed.size(), 1);

    portal.SetScheme(2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !scheme.IsDark(); }));
    // "No preference" hands over to the palette, whose change is then followed.
    portal.SetScheme(0);
    TPaletteHold::Set(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return scheme.IsDark(); }));
    EXPECT_EQ(changed.size(), 3);
}

// A portal that starts (or starts again) after the question is still followed.
TEST(ColorSchemeTest, FollowsAPortalThatStartsLater) {
    TPrivateBus bus;
    ASSERT_TRUE(bus.IsUp());
    TPaletteHold palette(false);
    TColorScheme scheme(bus.Connect());
    ASSERT_TRUE(ProcessEventsUntil([&] { return scheme.PortalAnswered(); }));
    EXPECT_EQ(scheme.PortalValue(), std::nullopt);
    TPortalSettings portal(bus, 2);
    portal.SetScheme(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return scheme.IsDark(); }));
    EXPECT_EQ(scheme.PortalValue(), std::optional<uint>(1));
}

// No portal on the bus, or no bus at all: the palette decides, and its change is followed.
TEST(ColorSchemeTest, WithoutAPortalThePaletteDecides) {
    TPrivateBus bus;
    ASSERT_TRUE(bus.IsUp());
    for (const bool withBus : {true, false}) {
        SCOPED_TRACE(withBus ? "a bus without a portal" : "no bus");
        TPaletteHold palette(true);
        TColorScheme scheme(withBus ? bus.Connect()
                                    : QDBusConnection::connectToBus(
                                          QStringLiteral("unix:path=/nonexistent/bus"), "none"));
        EXPECT_TRUE(scheme.IsDark()) << "the palette decides before any answer";
        ASSERT_TRUE(ProcessEventsUntil([&] { return scheme.PortalAnswered(); }));
        EXPECT_EQ(scheme.PortalValue(), std::nullopt);
        EXPECT_TRUE(scheme.IsDark());
        QSignalSpy changed(&scheme, &TColorScheme::Changed);
        TPaletteHold::Set(false);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !scheme.IsDark(); }, 2000));
        EXPECT_EQ(changed.size(), 1);
    }
    QDBusConnection::disconnectFromBus("none");
}

// The program's own scheme is one, and a test's scheme can stand in for it.
TEST(ColorSchemeTest, TheProgramsInstanceCanBeReplaced) {
    TColorScheme& own = TColorScheme::Instance();
    EXPECT_EQ(&TColorScheme::Instance(), &own);
    {
        TColorScheme mine(QDBusConnection(QStringLiteral("not connected")));
        TColorScheme::UseInstance(&mine);
        EXPECT_EQ(&TColorScheme::Instance(), &mine);
    }
    // A stand-in that goes is no longer handed out.
    EXPECT_EQ(&TColorScheme::Instance(), &own);
}
