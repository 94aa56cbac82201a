#pragma once

#include "src/google/data/GdValueConstruct.hpp"

// A value construct that also carries a name, in the attribute named by
// nameAttributeName() ("name").
class GdNameValueConstruct : public GdValueConstruct {
    GD_CLASS(GdNameValueConstruct)
public:
    // None when both are none.
    template<typename T = GdNameValueConstruct>
    static std::shared_ptr<T> valueWithNameStringValue(const std::optional<std::string>& name, const std::optional<std::string>& value)
    {
        if (!name && !value)
            return nullptr;
        auto object = T::object();
        object->setStringValue(value);
        object->setName(name);
        return object;
    }

    void addParseDeclarations() override;
    std::optional<std::string> name() const { return stringValueForAttribute(nameAttributeName()); }
    void setName(const std::optional<std::string>& name) { setStringValueForAttribute(name, nameAttributeName()); }
    virtual std::string nameAttributeName() const { return "name"; }

protected:
    GdNameValueConstruct() = default;
};
