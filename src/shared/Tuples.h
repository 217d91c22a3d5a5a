#pragma once

#include <utility>

namespace vonk {

// A pair of values shared by reference counting (hold it in a std::shared_ptr). The values are
// destroyed with the last reference; an object is owned when held by a smart pointer, never when
// held by a raw pointer.
template <typename T1, typename T2>
class ITuple {
  public:
    virtual ~ITuple() = default;
    virtual void SetValue1(const T1& value) = 0;
    virtual const T1& Value1() const = 0;
    virtual void SetValue2(const T2& value) = 0;
    virtual const T2& Value2() const = 0;
};

template <typename T1, typename T2>
class TTuple final : public ITuple<T1, T2> {
  public:
    TTuple(T1 value1, T2 value2) : FValue1(std::move(value1)), FValue2(std::move(value2)) {}

    void SetValue1(const T1& value) override { FValue1 = value; }
    const T1& Value1() const override { return FValue1; }
    void SetValue2(const T2& value) override { FValue2 = value; }
    const T2& Value2() const override { return FValue2; }

  private:
    T1 FValue1;
    T2 FValue2;
};

}  // namespace vonk
