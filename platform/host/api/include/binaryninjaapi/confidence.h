#pragma once
// A value with the analysis' confidence in it, 0 (a guess) to 255 (certain).
#include <cstdint>
#include <utility>

namespace BinaryNinja {

constexpr uint8_t BN_FULL_CONFIDENCE = 255;

template <typename T>
class Confidence {
public:
  Confidence() : value_(), confidence_(0) {}
  Confidence(const T& value) : value_(value), confidence_(BN_FULL_CONFIDENCE) {}
  Confidence(const T& value, uint8_t confidence) : value_(value), confidence_(confidence) {}

  const T& GetValue() const { return value_; }
  T& GetValue() { return value_; }
  uint8_t GetConfidence() const { return confidence_; }
  void SetValue(const T& value) { value_ = value; }
  void SetConfidence(uint8_t confidence) { confidence_ = confidence; }

  operator const T&() const { return value_; }
  const T& operator->() const { return value_; }
  T& operator->() { return value_; }
  Confidence& operator=(const T& value) {
    value_ = value;
    confidence_ = BN_FULL_CONFIDENCE;
    return *this;
  }
  bool operator==(const Confidence& o) const {
    return value_ == o.value_ && confidence_ == o.confidence_;
  }

private:
  T value_;
  uint8_t confidence_;
};

}  // namespace BinaryNinja
