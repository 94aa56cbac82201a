#include "platform/host/SdlWindowHost.hpp"
#include "platform/gl/GL.hpp"
#include "platform/gl/GLContext.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/PinchGestureRecognizer.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextFieldDelegate.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/WindowTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST
#include <X11/Xutil.h>
#endif

namespace {

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

// A red button at (100, 100, 100, 100) on a black window; it turns green
// on touch-up inside.
class ButtonScene : public plat::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::blackColor());
        button = std::make_shared<plat::Button>(plat::Rect(100, 100, 100, 100), plat::Button::Type::Custom);
        button->setBackgroundColor(plat::Color::redColor());
        button->addTarget([this](plat::Control& sender, const plat::Event*) {
            events.push_back("down");
        },
            plat::Control::TouchDown);
        button->addTarget([this](plat::Control& sender, const plat::Event*) {
            events.push_back("up inside");
            sender.setBackgroundColor(plat::Color::withRed(0, 1, 0));
        },
            plat::Control::TouchUpInside);
        window->addSubview(button);
        window->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<plat::Button> button;
    std::vector<std::string> events;
};

// Reads the colour the X server shows at a point of the window.
unsigned long shownPixel(Display* display, ::Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

#endif

}

TEST(SdlWindowHostTest, ShowsTheScreenAndAClickReachesAButton)
{
#if !LENSCREST_HAVE_SDL2
    SKIP_OR_FAIL("built without SDL2: the window host is left out");
#elif !LENSCREST_HAVE_XTEST
    SKIP_OR_FAIL("built without the X test extension's headers (libxtst-dev)");
#else
    SKIP_OR_FAIL_WITHOUT_DISPLAY();

    auto& application = plat::Application::sharedApplication();
    auto scene = std::make_shared<ButtonScene>();
    application.setDelegate(scene);
    application.launch();

    std::string error;
    auto host = plat::SdlWindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    lctest::XTestPerson person;
    ASSERT_TRUE(person.attach(*host));
    Display* display = person.display();
    const ::Window xWindow = person.window();

    // The composited screen reaches the display: the red button on black.
    EXPECT_TRUE(person.stepUntil([&] {
        return shownPixel(display, xWindow, 150, 150) == 0xFF0000 && shownPixel(display, xWindow, 20, 20) == 0x000000;
    })) << std::hex
        << shownPixel(display, xWindow, 150, 150);
    EXPECT_EQ(host->shownFrame().pixelWidth(), 480);
    EXPECT_EQ(host->shownFrame().pixelHeight(), 320);

    // A real click from the X server on the button's centre.
    int rootX = 0, rootY = 0;
    ::Window child;
    XTranslateCoordinates(display, xWindow, DefaultRootWindow(display), 150, 150, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
    // As a person does: the pointer is in the window before the press.
    EXPECT_TRUE(person.stepUntil([&] { return SDL_GetMouseFocus() == host->sdlWindow(); }));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(person.stepUntil([&] { return !scene->events.empty(); }));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(person.stepUntil([&] { return scene->events.size() >= 2; }));
    EXPECT_EQ(scene->events, (std::vector<std::string> { "down", "up inside" }));

    // And the window shows what the touch changed.
    EXPECT_TRUE(person.stepUntil([&] { return shownPixel(display, xWindow, 150, 150) == 0x00FF00; }))
        << std::hex << shownPixel(display, xWindow, 150, 150);

    person.close();
    host.reset();

    // Closing leaves the window system ready for the next window.
    host = plat::SdlWindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(host->shownFrame().pixelWidth(), 480);
    host.reset();
    application.terminate();
#endif
}

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

namespace {

// Two text fields, a scroll view and a pinchable square:
//   first field (20, 20, 200, 30), second field (20, 60, 200, 30),
//   scroll view (260, 20, 200, 200) over content 1000 points tall,
//   pinch area (20, 120, 200, 180).
class InputScene : public plat::ApplicationDelegate, public plat::TextFieldDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::blackColor());
        firstField = std::make_shared<plat::TextField>(plat::Rect(20, 20, 200, 30));
        secondField = std::make_shared<plat::TextField>(plat::Rect(20, 60, 200, 30));
        for (auto& field : { firstField, secondField }) {
            field->setBackgroundColor(plat::Color::whiteColor());
            window->addSubview(field);
        }
        scrollView = std::make_shared<plat::ScrollView>(plat::Rect(260, 20, 200, 200));
        scrollView->setContentSize({ 200, 1000 });
        scrollView->setBackgroundColor(plat::Color::blueColor());
        window->addSubview(scrollView);
        pinchArea = std::make_shared<plat::View>(plat::Rect(20, 120, 200, 180));
        pinchArea->setBackgroundColor(plat::Color::redColor());
        auto pinch = std::make_shared<plat::PinchGestureRecognizer>();
        pinch->addTarget([this](plat::GestureRecognizer& recognizer) {
            auto& pinch = static_cast<plat::PinchGestureRecognizer&>(recognizer);
            pinchStates.push_back(pinch.state());
            pinchScale = pinch.scale();
        });
        pinchArea->addGestureRecognizer(pinch);
        window->addSubview(pinchArea);
        window->makeKeyAndVisible();
        return true;
    }
    bool textFieldShouldReturn(plat::TextField& field) override
    {
        returnedFrom.push_back(&field);
        return true;
    }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<plat::TextField> firstField;
    std::shared_ptr<plat::TextField> secondField;
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::View> pinchArea;
    std::vector<plat::GestureRecognizer::State> pinchStates;
    double pinchScale { 0 };
    std::vector<plat::TextField*> returnedFrom;
};

// The scene launched in a window, and a second X connection that plays the
// person at the keyboard and mouse through XTest.
class WindowInput : public testing::Test, protected lctest::XTestPerson {
protected:
    void SetUp() override
    {
        SKIP_OR_FAIL_WITHOUT_DISPLAY();
        scene = std::make_shared<InputScene>();
        auto& application = plat::Application::sharedApplication();
        application.setDelegate(scene);
        application.launch();
        for (auto& field : { scene->firstField, scene->secondField })
            field->setDelegate(std::static_pointer_cast<plat::TextFieldDelegate>(scene));
        std::string error;
        host = plat::SdlWindowHost::open(&error);
        ASSERT_TRUE(host) << error;
        ASSERT_TRUE(attach(*host));
        ASSERT_TRUE(stepUntil([&] { return shownPixel(display(), window(), 30, 130) == 0xFF0000; }));
    }
    void TearDown() override
    {
        close();
        host.reset();
        plat::Application::sharedApplication().terminate();
    }

    // Wheel notches: up (away from the person) or down, in one quick turn.
    // The host ends a pinch when the wheel rests a moment (real time): the
    // notches go together so that a busy machine cannot space them out.
    void turnWheel(int notches)
    {
        const unsigned button = notches > 0 ? 4 : 5;
        for (int i = 0; i < std::abs(notches); ++i) {
            XTestFakeButtonEvent(display(), button, True, CurrentTime);
            XTestFakeButtonEvent(display(), button, False, CurrentTime);
        }
        settle();
    }

    std::shared_ptr<InputScene> scene;
    std::unique_ptr<plat::SdlWindowHost> host;
};

}

TEST_F(WindowInput, TypingReachesTheFirstResponderWithBackspaceReturnAndTab)
{
    click(100, 35);
    ASSERT_TRUE(scene->firstField->isEditing());

    type("hello");
    pressKey(XK_BackSpace);
    EXPECT_TRUE(stepUntil([&] { return scene->firstField->text() == "hell"; })) << scene->firstField->text();

    pressKey(XK_Return);
    EXPECT_TRUE(stepUntil([&] { return !scene->returnedFrom.empty(); }));
    EXPECT_EQ(scene->returnedFrom, (std::vector<plat::TextField*> { scene->firstField.get() }));

    // Tab moves on to the next field, and typing follows it.
    pressKey(XK_Tab);
    EXPECT_TRUE(stepUntil([&] { return scene->secondField->isEditing(); }));
    EXPECT_FALSE(scene->firstField->isEditing());
    type("ok");
    EXPECT_TRUE(stepUntil([&] { return scene->secondField->text() == "ok"; })) << scene->secondField->text();
    EXPECT_EQ(scene->firstField->text(), "hell");
}

TEST_F(WindowInput, TheWheelScrollsTheScrollViewUnderThePointerAndCtrlWheelPinches)
{
    // Over the scroll view: the wheel turned towards the person scrolls
    // down, and back up no further than the top.
    movePointer(360, 120);
    turnWheel(-3);
    EXPECT_TRUE(stepUntil([&] { return scene->scrollView->contentOffset().y == 120; })) << scene->scrollView->contentOffset().y;
    turnWheel(5);
    EXPECT_TRUE(stepUntil([&] { return scene->scrollView->contentOffset().y == 0; })) << scene->scrollView->contentOffset().y;

    // Over the square, Ctrl + wheel spreads two fingers: a pinch that
    // begins, grows above 1 and ends when Ctrl is let go.
    movePointer(120, 210);
    key(XK_Control_L, true);
    settle();
    turnWheel(3);
    EXPECT_TRUE(stepUntil([&] { return scene->pinchScale > 1.2; })) << scene->pinchScale;
    key(XK_Control_L, false);
    EXPECT_TRUE(stepUntil([&] { return !scene->pinchStates.empty() && scene->pinchStates.back() == plat::GestureRecognizer::State::Ended; }));
    ASSERT_FALSE(scene->pinchStates.empty());
    EXPECT_EQ(scene->pinchStates.front(), plat::GestureRecognizer::State::Began);
    EXPECT_GT(scene->pinchScale, 1.2);
    EXPECT_EQ(scene->scrollView->contentOffset().y, 0) << "the pinch scrolled nothing";
}

#endif

TEST(SdlWindowHostTest, TheApplicationsGLContextWorksBesideTheWindow)
{
#if !LENSCREST_HAVE_SDL2
    SKIP_OR_FAIL("built without SDL2: the window host is left out");
#else
    SKIP_OR_FAIL_WITHOUT_DISPLAY();
    std::string error;
    auto host = plat::SdlWindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    host->step(0);

    // On the thread that runs the window, as the application's pipeline does.
    auto context = plat::GLContext::create();
    ASSERT_TRUE(context) << plat::GLContext::lastFailure();
    ASSERT_TRUE(plat::GLContext::setCurrent(context));
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);

    // And the window goes on showing frames while the context is current.
    host->present();
    EXPECT_EQ(plat::GLContext::current(), context.get());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    plat::GLContext::setCurrent(nullptr);
#endif
}
