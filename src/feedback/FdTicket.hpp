#pragma once

// A support ticket from the contact form, and the site's custom fields it
// carries values of.

#include "src/feedback/FdBaseModel.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class FdCustomField : public FdBaseModel {
public:
    explicit FdCustomField(const plat::Value& dictionary);

    std::int64_t fieldId() const { return m_fieldId; }
    const std::optional<std::string>& name() const { return m_name; }
    const std::vector<std::string>& values() const { return m_values; }
    // A fixed list to choose from rather than free text.
    bool isPredefined() const { return !m_values.empty(); }

private:
    std::int64_t m_fieldId { 0 };
    std::optional<std::string> m_name;
    std::vector<std::string> m_values;
};

class FdTicket : public FdBaseModel {
public:
    explicit FdTicket(const plat::Value& dictionary = {})
        : FdBaseModel(dictionary) { }
    static const FdModelClass& modelClass();

    class Delegate : public FdRequestTarget {
    public:
        virtual void didCreateTicket(const std::shared_ptr<FdTicket>&) { }
    };

    // The parameters of a new ticket: custom field values keyed by field
    // name, sent in the dictionary's order.
    static plat::Dictionary parametersForTicket(const std::optional<std::string>& message,
        const std::optional<std::string>& emailIfNotLoggedIn, const plat::Dictionary& customFields);
    static std::shared_ptr<RsRequestOperation> createWithMessage(const std::optional<std::string>& message,
        const std::optional<std::string>& emailIfNotLoggedIn, const plat::Dictionary& customFields, std::shared_ptr<Delegate> delegate);
};
