/*
 * Builds support tickets and the custom fields they fill. FdCustomField reads one field's id, name
 * and offered values from a reply. FdTicket posts a new ticket whose parameters come from
 * parametersForTicket, and hands the reply's model to the delegate as a ticket.
 */
#include "src/feedback/FdTicket.hpp"

FdCustomField::FdCustomField(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_fieldId(dictionary["id"].integerValue())
{
    if (const std::string* name = dictionary["name"].stringIf())
        m_name = *name;
    // A field whose reply has no possible_values array keeps an empty list, so isPredefined
    // reports it as free text.
    if (const plat::Array* possibleValues = dictionary["possible_values"].arrayIf()) {
        // An entry without a text value offers nothing to choose.
        for (const plat::Value& possibleValue : *possibleValues) {
            if (const std::string* value = possibleValue["value"].stringIf())
                m_values.push_back(*value);
        }
    }
}

const FdModelClass& FdTicket::modelClass()
{
    // Built once, on the first call; tickets use the plain site URL and leave the three remaining
    // entries null.
    static const FdModelClass modelClass {
        "FdTicket",
        [](const plat::Value& dictionary) { return std::make_shared<FdTicket>(dictionary); },
        [] { return siteURL(); },
        nullptr,
        nullptr,
        nullptr,
    };
    return modelClass;
}

plat::Dictionary FdTicket::parametersForTicket(const std::optional<std::string>& message,
    const std::optional<std::string>& emailIfNotLoggedIn, const plat::Dictionary& customFields)
{
    // An absent message or e-mail is sent as empty text rather than left out.
    plat::Dictionary params {
        { "ticket[message]", plat::Value(message.value_or("")) },
        { "email", plat::Value(emailIfNotLoggedIn.value_or("")) },
    };
    // Each custom field name is wrapped in the ticket's nested key, so a field named Browser goes
    // as ticket[custom_field_values][Browser].
    for (const std::string& name : customFields.keys())
        params.set("ticket[custom_field_values][" + name + "]", customFields.get(name));
    return params;
}

std::shared_ptr<RsRequestOperation> FdTicket::createWithMessage(const std::optional<std::string>& message,
    const std::optional<std::string>& emailIfNotLoggedIn, const plat::Dictionary& customFields, std::shared_ptr<Delegate> delegate)
{
    return FdModelRequests::postPath(modelClass(), apiPath("/tickets.json"), parametersForTicket(message, emailIfNotLoggedIn, customFields),
        FdInvocation { delegate, [delegate](const FdReply& reply) {
                          // The cast yields null when the reply's model is not a ticket, and the
                          // delegate is still called.
                          delegate->didCreateTicket(std::dynamic_pointer_cast<FdTicket>(reply.model));
                      } });
}
