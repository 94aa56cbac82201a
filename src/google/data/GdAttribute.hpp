#pragma once

#include "src/google/data/GdModelObject.hpp"

#include <optional>
#include <string>

// The base of attribute extensions: one string value, written as the
// attribute that the subclass's record names (its extension element name).
class GdAttribute : public GdModelObject {
    GD_CLASS(GdAttribute)
public:
    // A new attribute of class `cls` (a GdAttribute subclass) holding `value`.
    static std::shared_ptr<GdAttribute> attributeWithValue(const GdClass& cls, std::optional<std::string> value);

    const std::optional<std::string>& stringValue() const { return m_value; }
    void setStringValue(std::optional<std::string> value) { m_value = std::move(value); }

    bool isEqual(const GdModelObject& other) const override;
    std::shared_ptr<GdModelObject> copy() const override;
    std::string description() const override;

protected:
    GdAttribute() = default;

private:
    std::optional<std::string> m_value;
};
