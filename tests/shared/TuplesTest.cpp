/*
 * Checks vonk::TTuple through its ITuple interface. Values given at construction or through the
 * setters read back, and shared_ptr values it holds stay alive only while some reference to the
 * tuple remains; TProbe counts the live objects.
 */
#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "shared/Tuples.h"

namespace {

// Counts its live instances in a caller's int: construction adds one and destruction takes one
// away.
struct TProbe {
    explicit TProbe(int& alive) : Alive(alive) { ++Alive; }
    ~TProbe() { --Alive; }
    int& Alive;
};

}  // namespace

TEST(TupleTest, ValuesAreReadAndWrittenThroughTheInterface) {
    std::shared_ptr<vonk::ITuple<QString, int32_t>> t =
        std::make_shared<vonk::TTuple<QString, int32_t>>(u"åben"_qs, 7);
    EXPECT_EQ(t->Value1(), u"åben"_qs);
    EXPECT_EQ(t->Value2(), 7);
    t->SetValue1("hus");
    t->SetValue2(-12);
    EXPECT_EQ(t->Value1(), "hus");
    EXPECT_EQ(t->Value2(), -12);
}

TEST(TupleTest, HeldObjectsLiveUntilTheLastReferenceGoes) {
    int alive = 0;
    using TPair = vonk::ITuple<std::shared_ptr<TProbe>, std::shared_ptr<TProbe>>;
    std::shared_ptr<TPair> first =
        std::make_shared<vonk::TTuple<std::shared_ptr<TProbe>, std::shared_ptr<TProbe>>>(
            std::make_shared<TProbe>(alive), std::make_shared<TProbe>(alive));
    std::shared_ptr<TPair> second = first;
    EXPECT_EQ(alive, 2);
    first.reset();
    EXPECT_EQ(alive, 2) << "another reference still holds the pair";
    // Making the new probe raises the count to 3, and the tuple then releases its old first value,
    // so the count drops back to 2.
    second->SetValue1(std::make_shared<TProbe>(alive));
    EXPECT_EQ(alive, 2) << "the replaced value is freed";
    second.reset();
    EXPECT_EQ(alive, 0);
}
