#pragma once

#include <string>

// The range of container rotations (radians) that selects one section of a
// rotary wheel, and the rotation at which that section sits exactly at the
// reference direction. The clove that straddles the half turn has its
// minimum above its maximum.
class RwClove {
public:
    float minValue() const { return m_minValue; }
    void setMinValue(float value) { m_minValue = value; }
    float maxValue() const { return m_maxValue; }
    void setMaxValue(float value) { m_maxValue = value; }
    float midValue() const { return m_midValue; }
    void setMidValue(float value) { m_midValue = value; }
    int value() const { return m_value; }
    void setValue(int value) { m_value = value; }

    // "<value> | <min>, <mid>, <max>"
    std::string description() const;

private:
    float m_minValue { 0 };
    float m_maxValue { 0 };
    float m_midValue { 0 };
    int m_value { 0 };
};
