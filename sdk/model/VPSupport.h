/*
 * Plain data records for a support document, nested through ns::Ref and vectors. VPSupport holds
 * two parts: a help tree of issues with topics, and a feedback part. The feedback part joins a
 * URL, a form of inputs, selects and textareas, and a ticket template. VPFeedbackResponse carries
 * the server's status and error strings. Every value except the success flag is an optional string
 * or a list, so an absent field stays distinct from an empty one.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"

struct VPInput : ns::Object {
    std::optional<std::string> inputID;
    // The application's, not the reply's.
    std::optional<std::string> inputValue;
};

struct VPOption : ns::Object {
    std::optional<std::string> optionValue;
    // The option's label.
    std::optional<std::string> optionType;
    // Disabled and selected states are held as optional strings, not booleans, so readers must
    // compare the text themselves.
    std::optional<std::string> optionDisabled;
    std::optional<std::string> optionSelected;
    std::optional<std::string> optionID;
};

struct VPSelect : ns::Object {
    std::optional<std::string> selectID;
    std::vector<ns::Ref<VPOption>> options;
};

struct VPTextarea : ns::Object {
    std::optional<std::string> textareaID;
    std::optional<std::string> textareaValue;
};

// The feedback form as the server describes it.
struct VPForm : ns::Object {
    std::optional<std::string> formID;
    std::vector<ns::Ref<VPInput>> inputs;
    std::vector<ns::Ref<VPSelect>> selects;
    std::vector<ns::Ref<VPTextarea>> textareas;
};

// The template of a support ticket.
struct VPTicket : ns::Object {
    std::optional<std::string> ticketData;
};

struct VPFeedback : ns::Object {
    std::optional<std::string> feedbackURL;
    ns::Ref<VPForm> form;
    ns::Ref<VPTicket> ticket;
};

struct VPTopic : ns::Object {
    std::optional<std::string> topicID;
    std::optional<std::string> topicStatus;
    std::optional<std::string> topicTitle;
    std::optional<std::string> topicDesc;
};

struct VPIssue : ns::Object {
    std::optional<std::string> issueID;
    std::optional<std::string> issueStatus;
    std::optional<std::string> issueTitle;
    std::vector<ns::Ref<VPTopic>> issueTopics;
};

struct VPHelp : ns::Object {
    std::vector<ns::Ref<VPIssue>> helpissues;
};

// The support document: help topics and the feedback form.
struct VPSupport : ns::Object {
    ns::Ref<VPFeedback> feedback;
    ns::Ref<VPHelp> help;
};

// The server's verdict on a support ticket.
struct VPFeedbackResponse : ns::Object {
    std::optional<std::string> statusCode;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorMessage;
    // Defaults to false, so a response whose flag is never set reads as a failure.
    bool success = false;
};
