/*
 * Fetches support data, a feedback form and help topics, and turns the XML reply into a VPSupport.
 * supportWithBrand fills brand and device, each defaulting to "-1", into request_'s URL and asks
 * for XML with a GET. The reply reaches parseSupportResponse through parseBody. The builder reads
 * two optional sections under the root, "feedback" and "help", and sets each on the result only
 * when it is present.
 */
#include "sdk/services/VPUtilsSupportService.h"

#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPUtilsSupportService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::utilsSupportServiceFailed(reason);
}

void VPUtilsSupportService::supportWithBrand(const std::optional<std::string>& brand,
                                             const std::optional<std::string>& device, SupportSuccess success,
                                             Failure failure) {
    storeCallbacks(VPObjectSuccess<VPSupport>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    request_->url =
        VPFillEscaped(request_->url, {{"%BRAND%", VPValueOr(brand, "-1")}, {"%DEVICE%", VPValueOr(device, "-1")}});
    request_->responseFormat = "xml";
    sendGET();
}

// Returns true whenever a reader exists, without checking its validity. With no reader it returns
// false and does not call succeed.
bool VPUtilsSupportService::parseSupportResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::string("Parse failure of Utils Support response"));
    if (!xml) return false;
    succeed(ns::Value(xmlNodeToSupport(*xml, xml->root())));
    return true;
}

// The node argument is ignored: the root of xml is always read, so passing any other node gives
// the same result.
ns::Ref<VPSupport> VPUtilsSupportService::xmlNodeToSupport(const VPSimpleXML& xml, VPXMLNode) {
    auto support = ns::make<VPSupport>();
    VPXMLNode root = xml.root();
    if (VPXMLNode feedbackNode = xml.childOf(root, "feedback")) {
        auto feedback = ns::make<VPFeedback>();
        feedback->feedbackURL = xml.attrOf(feedbackNode, "url");
        if (VPXMLNode formNode = xml.childOf(feedbackNode, "form")) {
            auto form = ns::make<VPForm>();
            form->formID = xml.attrOf(formNode, "id");
            // Inputs, selects and textareas are gathered in three passes, so document order holds
            // within each list but the order between kinds is lost.
            for (VPXMLNode node : VPChildrenNamed(xml, formNode, "input")) {
                auto input = ns::make<VPInput>();
                input->inputID = xml.attrOf(node, "id");
                form->inputs.push_back(input);
            }
            for (VPXMLNode node : VPChildrenNamed(xml, formNode, "select")) {
                auto select = ns::make<VPSelect>();
                select->selectID = xml.attrOf(node, "id");
                // An option's shown text goes to optionType; disabled and selected stay as the raw
                // attribute values.
                for (VPXMLNode optionNode : VPChildrenNamed(xml, node, "option")) {
                    auto option = ns::make<VPOption>();
                    option->optionValue = xml.attrOf(optionNode, "value");
                    option->optionType = xml.textOf(optionNode);
                    option->optionDisabled = xml.attrOf(optionNode, "disabled");
                    option->optionSelected = xml.attrOf(optionNode, "selected");
                    select->options.push_back(option);
                }
                form->selects.push_back(select);
            }
            for (VPXMLNode node : VPChildrenNamed(xml, formNode, "textarea")) {
                auto textarea = ns::make<VPTextarea>();
                textarea->textareaID = xml.attrOf(node, "id");
                textarea->textareaValue = xml.textOf(node);
                form->textareas.push_back(textarea);
            }
            feedback->form = form;
        }
        // The ticket is made only when a "ticket" element exists, and it holds that element's
        // text.
        if (VPXMLNode ticketNode = xml.childOf(feedbackNode, "ticket")) {
            feedback->ticket = ns::make<VPTicket>();
            feedback->ticket->ticketData = xml.textOf(ticketNode);
        }
        support->feedback = feedback;
    }
    if (VPXMLNode helpNode = xml.childOf(root, "help")) {
        auto help = ns::make<VPHelp>();
        for (VPXMLNode issueNode : VPChildrenNamed(xml, helpNode, "issue")) {
            auto issue = ns::make<VPIssue>();
            issue->issueStatus = xml.attrOf(issueNode, "status");
            issue->issueID = xml.attrOf(issueNode, "id");
            issue->issueTitle = VPChildText(xml, issueNode, "title");
            // Topics are the "topic" children of the issue's "topics" element; each keeps its
            // status, id, title and desc.
            for (VPXMLNode topicNode : VPChildrenNamed(xml, xml.childOf(issueNode, "topics"), "topic")) {
                auto topic = ns::make<VPTopic>();
                topic->topicStatus = xml.attrOf(topicNode, "status");
                topic->topicID = xml.attrOf(topicNode, "id");
                topic->topicTitle = VPChildText(xml, topicNode, "title");
                topic->topicDesc = VPChildText(xml, topicNode, "desc");
                issue->issueTopics.push_back(topic);
            }
            help->helpissues.push_back(issue);
        }
        support->help = help;
    }
    return support;
}
