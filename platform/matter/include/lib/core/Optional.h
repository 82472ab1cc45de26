/*
 * Pairs a value with a presence flag; the value is constructed even when absent, so T needs a
 * default constructor.
 */
#pragma once
/* A value that may be absent. */
#include <utility>

namespace chip {

template <typename T> class Optional {
public:
    constexpr Optional() : mHasValue(false), mValue() { }
    constexpr explicit Optional(const T &value) : mHasValue(true), mValue(value) { }
    static Optional Missing() { return Optional(); }
    bool HasValue() const { return mHasValue; }
    // Does not check the flag: when absent, this is the default or the last value set.
    const T &Value() const { return mValue; }
    T &Value() { return mValue; }
    // Returns a reference, so a temporary passed as `other` must not be used beyond the full
    // expression.
    const T &ValueOr(const T &other) const { return mHasValue ? mValue : other; }
    void SetValue(const T &value)
    {
        mValue = value;
        mHasValue = true;
    }
    void ClearValue() { mHasValue = false; }
    bool operator==(const Optional &o) const { return mHasValue == o.mHasValue && (!mHasValue || mValue == o.mValue); }

private:
    bool mHasValue;
    T mValue;
};

} // namespace chip
