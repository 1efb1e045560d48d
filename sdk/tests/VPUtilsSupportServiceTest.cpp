/*
 * Tests the two utils support services: the help and feedback-form lookup, and the ticket filing
 * that is sent as a form POST. The fixture's send helper files one ticket with an optional brand
 * and ticket text and the fixed device "003", then waits for the shared outcome. parseTicket runs
 * the ticket parser alone on a body. The tests check the parsed form and help topics, how ticket
 * verdicts from the body become success or a reason and message, and the error code for an HTTP
 * error status.
 */
#include <gtest/gtest.h>

#include "sdk/services/VPUtilsSupportService.h"
#include "sdk/services/VPUtilsSupportTicketService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

using Text = std::optional<std::string>;
// The ticket path has no placeholders; the brand, device and ticket travel as POST form fields.
const char* kTicket = "/vp2/ws/utils/2013/support/ticket/create";

class VPUtilsSupportServiceTest : public ContentTest {
  protected:
    std::shared_ptr<Outcome<ns::Ref<VPFeedbackResponse>>> send(Text brand, Text ticket) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPFeedbackResponse>>>();
        service<VPUtilsSupportTicketService>(kTicket)->supportTicketWithBrand(brand, "003", ticket, outcome->success(),
                                                                              outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
};

Parsed parseTicket(const std::string& body) {
    return parseWith<VPUtilsSupportTicketService>(
        body, [](VPUtilsSupportTicketService& s, const auto& d) { return s.parseTicketResponse(d); });
}

}  // namespace

TEST_F(VPUtilsSupportServiceTest, HelpAndTheFeedbackForm) {
    // This outcome lives on the stack and is polled with runUntil instead of the fixture's finish
    // helper.
    Outcome<ns::Ref<VPSupport>> outcome;
    service<VPUtilsSupportService>("/vp2/ws/utils/2015/support/%BRAND%/%DEVICE%")
        ->supportWithBrand("001", std::nullopt, outcome.success(), outcome.failure());
    ASSERT_TRUE(ns::testing::runUntil([&] { return outcome.done(); }));
    // The device is passed as none here, so its URL segment becomes -1.
    EXPECT_EQ(onlyRequest("/vp2/ws/utils/2015/support/*"), "/vp2/ws/utils/2015/support/001/-1");
    const auto& s = *outcome.value;
    ASSERT_TRUE(s.feedback && s.feedback->form && s.feedback->ticket);
    EXPECT_EQ(s.feedback->feedbackURL, server().url("/support/feedback"));
    const auto& form = *s.feedback->form;
    EXPECT_EQ(form.formID, "feedback");
    // input, select, input, textarea: two inputs in order, one select, one text area.
    ASSERT_EQ(form.inputs.size(), 2u);
    EXPECT_EQ(form.inputs[1]->inputID, "email");
    ASSERT_EQ(form.selects.size(), 1u);
    ASSERT_EQ(form.selects[0]->options.size(), 5u);
    EXPECT_EQ(form.selects[0]->options[0]->optionSelected, "true");
    EXPECT_EQ(form.selects[0]->options[2]->optionType, "Sports");
    EXPECT_EQ(form.selects[0]->options[2]->optionValue, "3");
    // An option without a selected attribute leaves optionSelected unset rather than "false".
    EXPECT_FALSE(form.selects[0]->options[2]->optionSelected);
    EXPECT_EQ(form.selects[0]->options[4]->optionDisabled, "true");
    ASSERT_EQ(form.textareas.size(), 1u);
    EXPECT_EQ(form.textareas[0]->textareaValue, "Tell us what happened");
    // The ticket data is a template holding a {message} slot.
    EXPECT_NE(s.feedback->ticket->ticketData->find("{message}"), std::string::npos);
    ASSERT_EQ(s.help->helpissues.size(), 3u);
    EXPECT_EQ(s.help->helpissues[0]->issueTopics.size(), 2u);
    EXPECT_EQ(s.help->helpissues[0]->issueTopics[1]->topicDesc, "Turn captions on from the player's settings.");
    EXPECT_TRUE(s.help->helpissues[2]->issueTopics.empty());  // no "topics" child

    // A support element with no children gives neither feedback nor help. A body that is not XML
    // fails with code 2012 and its own message.
    auto empty = parseWith<VPUtilsSupportService>(
        "<support/>", [](VPUtilsSupportService& s, const auto& d) { return s.parseSupportResponse(d); });
    EXPECT_FALSE(empty.as<VPSupport>()->feedback || empty.as<VPSupport>()->help);
    auto notXML = parseWith<VPUtilsSupportService>(
        "support", [](VPUtilsSupportService& s, const auto& d) { return s.parseSupportResponse(d); });
    EXPECT_EQ(notXML.error->code, 2012);
    EXPECT_EQ(notXML.message, "Parse failure of Utils Support response");
}

TEST_F(VPUtilsSupportServiceTest, TicketVerdicts) {
    auto filed = send("001", "category=1;message=Video stalls");
    ASSERT_EQ(filed->successes, 1);
    EXPECT_TRUE(filed->value->success);
    EXPECT_EQ(filed->value->statusCode, "201");
    // The journal is filtered to POSTs on the ticket path. The ticket and the device arrive as
    // form-encoded fields.
    auto requests = server().requests(kTicket, "POST");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("ticket"), "category=1;message=Video stalls");
    EXPECT_EQ(requests[0].field("device"), "003");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");

    // With no ticket text the body carries a 4xx verdict. The message joins the status class, the
    // error code 17 and its text after a fixed lead-in, and reason returns the same string.
    auto refused = send("001", std::nullopt);
    ASSERT_EQ(refused->failures, 1);
    EXPECT_EQ(refused->error->code, 2013);
    EXPECT_EQ(refused->message,
              "Utils Support Ticket service failed with 4xx status. support ticket could not be submitted due to the "
              "following client error: 17 ticket text is missing");
    EXPECT_EQ(refused->reason(), refused->message);

    // The text "#outage" draws a 5xx verdict. Its message differs from the 4xx one only in the
    // status class and in "server error".
    auto outage = send("001", "#outage");
    EXPECT_EQ(outage->message,
              "Utils Support Ticket service failed with 5xx status. support ticket could not be submitted due to the "
              "following server error: 99 ticket desk unavailable");

    struct Case {
        std::string body;
        bool success;
        std::string reason, message;
    };
    // A 200 status succeeds with an empty reason and message. For the 302 status, reason and
    // message are the same string, built from the status and the error text. A body with no
    // response element gives a short reason and a longer message about the missing status. A body
    // that is not XML gives the parse-failure text for both.
    std::vector<Case> cases = {
        {"<s><response status=\"200\"/></s>", true, "", ""},
        {"<s><response status=\"302\"><error code=\"1\">moved</error></response></s>", false,
         "Utils Support Ticket service failed. following status code was returned 302 moved",
         "Utils Support Ticket service failed. following status code was returned 302 moved"},
        {"<s/>", false, "Utils Support Ticket service failed",
         "support ticket could not be submitted. status code returned in response is either nil or invalid"},
        {"verdict", false, "Parse failure of Utils Support Ticket response",
         "Parse failure of Utils Support Ticket response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto parsed = parseTicket(c.body);
        EXPECT_EQ(bool(parsed.as<VPFeedbackResponse>()), c.success);
        EXPECT_EQ(parsed.reason(), c.reason);
        EXPECT_EQ(parsed.message, c.message);
    }
}

// A 502 HTTP status fails with code 2013, the same code as a verdict from the body. Here the
// message is the URL followed directly by the status.
TEST_F(VPUtilsSupportServiceTest, AnErrorStatusOfTheTicketIsAFailure) {
    devserver::Fault fault;
    fault.status = 502;
    server().addFault(kTicket, fault);
    auto outcome = send("001", "hello");
    ASSERT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->error->code, 2013);
    EXPECT_EQ(outcome->message, server().url(kTicket) + "502");
}
