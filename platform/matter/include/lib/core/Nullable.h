#pragma once
/* An attribute value that may be null. */
namespace chip {
namespace app {
namespace DataModel {

template <typename T> class Nullable {
public:
    constexpr Nullable() : mIsNull(true), mValue() { }
    constexpr Nullable(const T &value) : mIsNull(false), mValue(value) { }
    bool IsNull() const { return mIsNull; }
    void SetNull() { mIsNull = true; }
    void SetNonNull(const T &value)
    {
        mValue = value;
        mIsNull = false;
    }
    const T &Value() const { return mValue; }
    bool operator==(const Nullable &o) const { return mIsNull == o.mIsNull && (mIsNull || mValue == o.mValue); }

private:
    bool mIsNull;
    T mValue;
};

} // namespace DataModel
} // namespace app
} // namespace chip
