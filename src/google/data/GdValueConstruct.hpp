#pragma once

#include "platform/core/NumberText.hpp"
#include "src/google/data/GdObject.hpp"

// An element holding one value, in the attribute named by attributeName()
// ("value"), or in the element's text when that is none.
class GdValueConstruct : public GdObject {
    GD_CLASS(GdValueConstruct)
public:
    // New objects of class T holding the value; none gives none.
    template<typename T = GdValueConstruct>
    static std::shared_ptr<T> valueWithString(const std::optional<std::string>& value);
    // The number's text ("75", "2.5"); a null value gives none.
    template<typename T = GdValueConstruct>
    static std::shared_ptr<T> valueWithNumber(const plat::Value& number);
    template<typename T = GdValueConstruct>
    static std::shared_ptr<T> valueWithInt(std::int32_t value) { return valueWithString<T>(std::to_string(value)); }
    template<typename T = GdValueConstruct>
    static std::shared_ptr<T> valueWithLongLong(std::int64_t value) { return valueWithString<T>(std::to_string(value)); }
    template<typename T = GdValueConstruct>
    static std::shared_ptr<T> valueWithDouble(double value) { return valueWithString<T>(plat::formatDouble(value)); }
    template<typename T = GdValueConstruct>
    static std::shared_ptr<T> valueWithBool(bool value) { return valueWithString<T>(value ? "true" : "false"); }
    template<typename T = GdValueConstruct>
    static std::shared_ptr<T> valueWithDateTime(const std::optional<GdDateTime>& value);

    void addParseDeclarations() override;

    virtual std::optional<std::string> stringValue() const;
    void setStringValue(const std::optional<std::string>& value);
    // The attribute holding the value; none keeps it in the text.
    virtual std::optional<std::string> attributeName() const { return "value"; }

    // 0 when absent or not a number.
    std::int32_t intValue() const;
    // None only when there is no value.
    std::optional<std::int32_t> intNumberValue() const;
    void setIntValue(std::int32_t value) { setStringValue(std::to_string(value)); }
    std::int64_t longLongValue() const;
    std::optional<std::int64_t> longLongNumberValue() const;
    void setLongLongValue(std::int64_t value) { setStringValue(std::to_string(value)); }
    // "INF" and "-INF" are infinities; 0 when absent.
    double doubleValue() const { return doubleNumberValue(); }
    double doubleNumberValue() const;
    void setDoubleValue(double value) { setStringValue(plat::formatDouble(value)); }
    // True only for "true" in any case.
    bool boolValue() const;
    std::optional<bool> boolNumberValue() const;
    void setBoolValue(bool value) { setStringValue(value ? "true" : "false"); }
    // None when there is no text.
    std::optional<GdDateTime> dateTimeValue() const;
    void setDateTimeValue(const std::optional<GdDateTime>& value);

protected:
    GdValueConstruct() = default;
};

template<typename T>
std::shared_ptr<T> GdValueConstruct::valueWithString(const std::optional<std::string>& value)
{
    if (!value)
        return nullptr;
    auto object = T::object();
    object->setStringValue(value);
    return object;
}

template<typename T>
std::shared_ptr<T> GdValueConstruct::valueWithNumber(const plat::Value& number)
{
    if (number.isNull())
        return nullptr;
    return valueWithString<T>(number.stringValue());
}

template<typename T>
std::shared_ptr<T> GdValueConstruct::valueWithDateTime(const std::optional<GdDateTime>& value)
{
    if (!value)
        return nullptr;
    return valueWithString<T>(value->RFC3339String());
}
