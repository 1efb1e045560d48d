/*
 * Runs a WebView against a local development server whose routes serve a sign-in form, a login
 * that redirects, a chain of redirects and a page with a timed refresh, and checks what its
 * delegate is asked and told. Browser turns each delegate call into a journal line and can refuse
 * a path, or act through onAsk, while it is being asked. Its take() returns the lines and clears
 * the finished and failed flags, so settle(), which runs until either flag is set, can wait for
 * the next load. A separate test checks the HTML parser on its own.
 */
#include <gtest/gtest.h>

#include "devserver/DevServer.h"
#include "foundation/testing/Testing.h"
#include "uikit/WebView.h"

using namespace ui;
using Lines = std::vector<std::string>;

namespace {

// Journals the web view's questions and reports; refuses what it is told to.
class Browser : public WebViewDelegate {
  public:
    Lines calls;
    // Empty allows every request; otherwise a request whose path equals it is refused.
    std::string refusePath;
    // Called while the delegate is being asked, before the answer is returned, so it can start
    // another load from inside the question.
    std::function<void(const ns::URLRequest&)> onAsk;
    bool finished = false, failedLoad = false;
    ns::Error lastError;
    // Gives each navigation type the short word used in the journal lines.
    static const char* typeName(WebViewNavigationType t) {
        switch (t) {
            case WebViewNavigationType::LinkClicked:
                return "link";
            case WebViewNavigationType::FormSubmitted:
                return "form";
            case WebViewNavigationType::BackForward:
                return "backforward";
            case WebViewNavigationType::Reload:
                return "reload";
            case WebViewNavigationType::FormResubmitted:
                return "resubmit";
            default:
                return "other";
        }
    }
    bool webViewShouldStartLoadWithRequestNavigationType(WebView&, const ns::URLRequest& r,
                                                         WebViewNavigationType t) override {
        // The request target keeps the query, so a line reads "/done?user=ann" and not just the
        // path.
        std::string target = r.url().requestTarget();
        calls.push_back(std::string("should ") + typeName(t) + " " + r.HTTPMethod() + " " + target);
        if (onAsk) onAsk(r);
        return refusePath.empty() || r.url().path() != refusePath;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView& w) override {
        finished = true;
        // The title is read through script evaluation at the moment of the finish callback.
        calls.push_back("finish " + w.stringByEvaluatingJavaScriptFromString("document.title"));
    }
    void webViewDidFailLoadWithError(WebView&, const ns::Error& e) override {
        failedLoad = true;
        lastError = e;
        calls.push_back("fail " + std::to_string(e.code));
    }
    // Also clears finished and failedLoad so the next settle() waits for a new outcome.
    Lines take() {
        auto out = calls;
        calls.clear();
        finished = failedLoad = false;
        return out;
    }
};

std::string page(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

class WebViewTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        devserver::DevServer::Options options;
        options.registeredRoutes = false;
        server = std::make_unique<devserver::DevServer>(options);
        auto html = [](std::string body) {
            return devserver::Response::text(std::move(body), "text/html; charset=utf-8");
        };
        server->route("GET", "/signin", [html](const devserver::Request&) {
            return html(page("Sign in",
                             "<p>Provider &amp; Co</p><a href=\"help.html\">Help</a>"
                             "<form id=\"login\" action=\"/login\" method=\"post\">"
                             "<input type=\"hidden\" name=\"requestor\" value=\"QRL\">"
                             "<input name=\"user\"><input type=\"password\" name=\"pass\">"
                             "<input type=\"checkbox\" name=\"remember\" value=\"1\">"
                             "<input type=\"submit\" name=\"go\" value=\"Sign in\"></form>"));
        });
        server->route("GET", "/help.html", [html](const devserver::Request&) { return html(page("Help", "")); });
        // Answers 302 to /done carrying the posted user field, so the web view follows the
        // redirect and asks the delegate about /done.
        server->route("POST", "/login", [](const devserver::Request& r) {
            devserver::Response res;
            res.status = 302;
            res.headers.set("Location", "/done?user=" + r.field("user").value_or(""));
            res.body = "";
            return res;
        });
        server->route("GET", "/done", [html](const devserver::Request& r) {
            return html(page("Welcome " + r.field("user").value_or(""), ""));
        });
        // Each /hop/n redirects to /hop/n-1 until 0, so /hop/3 gives three redirects before the
        // Landed page.
        server->route("GET", "/hop/:n", [html](const devserver::Request& r) {
            int n = std::stoi(r.params.at("n"));
            if (n == 0) return html(page("Landed", ""));
            devserver::Response res;
            res.status = 302;
            res.headers.set("Location", "/hop/" + std::to_string(n - 1));
            return res;
        });
        server->route("GET", "/wait", [html](const devserver::Request&) {
            // The refresh points to /help.html after a 2-second delay.
            return html(page("Wait", "<meta http-equiv=\"refresh\" content=\"2; url=/help.html\">"));
        });
        ASSERT_TRUE(server->start());
        web = WebView::create({0, 0, 320, 400});
        browser = ns::make<Browser>();
        web->setDelegate(browser);
    }
    void TearDown() override {
        web.reset();
        server->stop();
        ns::testing::Test::TearDown();
    }
    ns::URL url(const std::string& path) { return *ns::URL::URLWithString(server->url(path)); }
    // Returns runUntil's result, so the ASSERTs on it stop a test when neither flag gets set.
    bool settle() {
        return ns::testing::runUntil([&] { return browser->finished || browser->failedLoad; });
    }

    std::unique_ptr<devserver::DevServer> server;
    ns::Ref<WebView> web;
    ns::Ref<Browser> browser;
};
}  // namespace

// The title is trimmed and decoded; links inside the comment and the script string are not
// counted; anchor text joins nested markup; a form without a method reports GET; fields take the
// selected option, the checked radio, the textarea text and the button's value.
TEST(HTMLDocument, ReadsTitleLinksFormsAndRefresh) {
    auto doc = HTMLDocument::parse(
        "<html><head><TITLE> My &amp; Page </TITLE><base href='/root/'>"
        "<meta http-equiv='Refresh' content=\"5; URL='next.html'\"><script>var a = '<a href=x>';</script></head>"
        "<body><!-- <a href='hidden'> --><a href=one.html id=first>One <b>link</b></a>"
        "<form name=f action=/go><input name=q value='a b'><select name=s><option value=1>A"
        "<option value=2 selected>B</select><textarea name=t>hello</textarea>"
        "<input type=radio name=r value=x><input type=radio name=r value=y checked>"
        "<button name=ok value=yes>OK</button></form></body></html>");
    EXPECT_EQ(doc->title(), "My & Page");
    EXPECT_EQ(doc->baseHref(), "/root/");
    ASSERT_TRUE(doc->metaRefresh());
    EXPECT_EQ(doc->metaRefresh()->delay, 5);
    EXPECT_EQ(doc->metaRefresh()->url, "next.html");
    ASSERT_EQ(doc->anchors().size(), 1u);
    EXPECT_EQ(doc->anchors()[0].text, "One link");
    EXPECT_EQ(doc->anchors()[0].id, "first");
    ASSERT_EQ(doc->forms().size(), 1u);
    EXPECT_EQ(doc->forms()[0].method, "GET");
    EXPECT_EQ(doc->forms()[0].fields(), (std::vector<std::pair<std::string, std::string>>{
                                            {"q", "a b"}, {"s", "2"}, {"t", "hello"}, {"r", "y"}, {"ok", "yes"}}));
}

TEST_F(WebViewTest, ASignInPageIsUsedAsAPersonWould) {
    web->loadRequest(ns::URLRequest(url("/signin")));
    EXPECT_TRUE(web->isLoading());
    ASSERT_TRUE(settle());
    // The first load is asked about with type other, then start and finish follow.
    EXPECT_EQ(browser->take(), (Lines{"should other GET /signin", "start", "finish Sign in"}));
    EXPECT_EQ(web->document()->bodyText().substr(0, 13), "Provider & Co");
    EXPECT_FALSE(web->canGoBack());

    ASSERT_TRUE(web->followLink("Help"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(browser->take(), (Lines{"should link GET /help.html", "start", "finish Help"}));
    web->goBack();
    ASSERT_TRUE(settle());
    // Going back is asked about as backforward and leaves a forward entry.
    EXPECT_EQ(browser->take(), (Lines{"should backforward GET /signin", "start", "finish Sign in"}));
    EXPECT_TRUE(web->canGoForward());

    // The form posts, the back end redirects, and the delegate is asked about where it ends.
    ASSERT_TRUE(web->submitForm("login", {{"user", "ann"}, {"pass", "secret"}}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(browser->take(),
              (Lines{"should form POST /login", "start", "should other GET /done?user=ann", "finish Welcome ann"}));
    auto posts = server->journal();
    // The POST is the second-to-last request, the redirected GET being last; the body lists the
    // hidden, typed and submit fields in form order, leaves out the unchecked checkbox and encodes
    // the space as %20.
    EXPECT_EQ(posts[posts.size() - 2].body, "requestor=QRL&user=ann&pass=secret&go=Sign%20in");
    // The new navigation after going back drops the forward entry.
    EXPECT_FALSE(web->canGoForward());
    // mainDocumentURL follows the redirect to /done, while request() keeps /login, which reload
    // then resends as a POST.
    EXPECT_EQ(web->mainDocumentURL()->path(), "/done");
    EXPECT_EQ(web->request()->url().path(), "/login");
    web->reload();
    ASSERT_TRUE(settle());
    EXPECT_EQ(browser->take().front(), "should reload POST /login");
}

TEST_F(WebViewTest, RefusalsStopsFailuresAndRefresh) {
    browser->refusePath = "/signin";
    web->loadRequest(ns::URLRequest(url("/signin")));
    // Refused at the first question, so there is no start and no load in progress.
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(browser->take(), Lines{"should other GET /signin"});

    // Refusing where a redirect ends interrupts the load.
    browser->refusePath = "/done";
    // The base URL makes the relative form action resolve against the server.
    web->loadHTMLString("<form action='/login' method='post'><input name=user></form>", url("/"));
    ASSERT_TRUE(settle());
    browser->take();
    web->submitForm("0", {{"user", "bob"}});
    ASSERT_TRUE(settle());
    // Refusing the redirect ends in a failure with the interrupted code, journaled as 102.
    EXPECT_EQ(browser->lastError.code, WebView::FrameLoadInterruptedErrorCode);
    EXPECT_EQ(browser->take().back(), "fail 102");

    browser->refusePath.clear();
    web->loadRequest(ns::URLRequest(url("/wait")));
    ASSERT_TRUE(settle());
    browser->take();
    // Advancing 2 seconds fires the refresh, which is asked about with type other.
    ns::testing::advance(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(browser->take(), (Lines{"should other GET /help.html", "start", "finish Help"}));

    web->loadRequest(ns::URLRequest(url("/signin")));
    // Stopping right after loadRequest reports a cancellation error and ends loading.
    web->stopLoading();
    EXPECT_EQ(browser->lastError.code, ns::urlerror::Cancelled);
    EXPECT_FALSE(web->isLoading());
    browser->take();

    // A load that cannot reach a server still ends in the failure callback, and script evaluation
    // still answers afterwards.
    web->loadRequest(ns::URLRequest(*ns::URL::URLWithString("http://127.0.0.1:1/nothing")));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(browser->failedLoad);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("navigator.userAgent"), WebView::userAgent());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.readyState"), "complete");
}

TEST_F(WebViewTest, EveryRedirectHopIsAskedAndMayBeRefused) {
    web->loadRequest(ns::URLRequest(url("/hop/3")));
    ASSERT_TRUE(settle());
    // Every hop is asked about, but start is journaled only once for the whole chain.
    EXPECT_EQ(browser->take(), (Lines{"should other GET /hop/3", "start", "should other GET /hop/2",
                                      "should other GET /hop/1", "should other GET /hop/0", "finish Landed"}));
    EXPECT_EQ(web->mainDocumentURL()->path(), "/hop/0");
    // The shown page's URL follows the chain while request() keeps the first URL.
    EXPECT_EQ(web->request()->url().path(), "/hop/3");

    // Refused mid-chain: the refused hop is never requested and the page shown stays.
    browser->refusePath = "/hop/1";
    web->loadRequest(ns::URLRequest(url("/hop/3")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(browser->take(), (Lines{"should other GET /hop/3", "start", "should other GET /hop/2",
                                      "should other GET /hop/1", "fail 102"}));
    EXPECT_EQ(browser->lastError.domain, WebView::WebKitErrorDomain);
    // The single /hop/1 request is from the first chain; the refused hop added none.
    EXPECT_EQ(server->requests("/hop/1").size(), 1u);
    EXPECT_FALSE(web->isLoading());
    // The failed load adds no history entry, so there is still nothing to go back to.
    EXPECT_FALSE(web->canGoBack());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Landed");

    // A delegate that refuses a hop and goes elsewhere: the old load gives way without a failure.
    browser->onAsk = [this](const ns::URLRequest& r) {
        if (r.url().path() == "/hop/1") web->loadRequest(ns::URLRequest(url("/help.html")));
    };
    web->loadRequest(ns::URLRequest(url("/hop/3")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(browser->take(),
              (Lines{"should other GET /hop/3", "start", "should other GET /hop/2", "should other GET /hop/1",
                     "should other GET /help.html", "start", "finish Help"}));
    // /hop/1 is still requested only once, since the new load replaced it.
    EXPECT_EQ(server->requests("/hop/1").size(), 1u);
    // The help page became a new entry after Landed, so going back is now possible.
    EXPECT_TRUE(web->canGoBack());
}
