#pragma once

// Knowledge-base articles (the welcome screen's top articles, and with
// ideas the contact form's instant answers) and the site's information.

#include "src/feedback/FdBaseModel.hpp"

#include <memory>
#include <optional>
#include <string>

class FdArticle : public FdBaseModel {
public:
    explicit FdArticle(const plat::Value& dictionary);
    static const FdModelClass& modelClass();
    // An entry whose "type" is "suggestion" is an idea; anything else an article.
    static std::shared_ptr<FdBaseModel> modelForDictionary(const plat::Value& dictionary);

    class Delegate : public FdRequestTarget {
    public:
        // Articles and ideas mixed, in the reply's order; told apart by class.
        virtual void didRetrieveInstantAnswers(const FdModels&) { }
    };
    // Three answers for the text typed, in the client configuration's forum
    // ("0" without one).
    static std::shared_ptr<RsRequestOperation> getInstantAnswers(const std::string& query, std::shared_ptr<Delegate> delegate);

    const std::optional<std::string>& question() const { return m_question; }
    // An HTML fragment.
    const std::optional<std::string>& answerHTML() const { return m_answerHTML; }
    std::int64_t articleId() const { return m_articleId; }

private:
    std::optional<std::string> m_question;
    std::optional<std::string> m_answerHTML;
    std::int64_t m_articleId { 0 };
};

// The site's "about" and "motivation" texts.
class FdInfo : public FdBaseModel {
public:
    explicit FdInfo(const plat::Value& dictionary);
    static const FdModelClass& modelClass();

    class Delegate : public FdRequestTarget {
    public:
        virtual void didRetrieveInfo(const std::shared_ptr<FdInfo>&) { }
    };
    static std::shared_ptr<RsRequestOperation> getWithDelegate(std::shared_ptr<Delegate> delegate);

    const std::optional<std::string>& about_title() const { return m_aboutTitle; }
    const std::optional<std::string>& about_body() const { return m_aboutBody; }
    const std::optional<std::string>& motivation_title() const { return m_motivationTitle; }
    const std::optional<std::string>& motivation_body() const { return m_motivationBody; }
    // Never filled from a reply.
    const plat::Dictionary& management() const { return m_management; }
    const plat::Dictionary& contacts() const { return m_contacts; }

private:
    std::optional<std::string> m_aboutTitle;
    std::optional<std::string> m_aboutBody;
    std::optional<std::string> m_motivationTitle;
    std::optional<std::string> m_motivationBody;
    plat::Dictionary m_management;
    plat::Dictionary m_contacts;
};
