// Navigation stacks, tab bars, modal presentation and the appearance callbacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/TestScreens.h"

namespace corvane::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ListScreen;

class NavigationTest : public ::testing::Test {
 protected:
  Application app_;
  // app_ is declared first, so it exists before the driver is given it.
  HeadlessDriver driver_{app_};
};

TEST_F(NavigationTest, PushShowsBackButtonTitledWithPreviousScreenAndPopReturns) {
  auto groups = std::make_shared<ListScreen>("Passwords", std::vector<ListScreen::Section>{{"Groups", {"Internet", "Email"}, ""}});
  auto nav = std::make_shared<NavigationController>(groups);
  app_.window().setRootViewController(nav);
  // The handler is set after the stack is installed. It pushes a screen titled with the tapped
  // row's text, so tapping "Email" shows a screen called "Email".
  groups->onSelect = [&](IndexPath p) {
    nav->pushViewController(std::make_shared<ListScreen>(groups->sections()[0].rows[p.row]), true);
  };

  driver_.tap("Email");
  EXPECT_THAT(driver_.screen(), HasSubstr("[< Passwords] Email"));
  driver_.goBack();
  EXPECT_THAT(driver_.screen(), HasSubstr("Passwords\n"));
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("[<")));
  // At the first screen there is no back button, so goBack throws.
  EXPECT_THROW(driver_.goBack(), std::runtime_error);  // nothing below the first screen
}

TEST_F(NavigationTest, HiddenBackButtonAndBarButtonsAndTitleImage) {
  auto first = std::make_shared<ListScreen>("First");
  auto second = std::make_shared<ListScreen>("Second");
  auto nav = std::make_shared<NavigationController>(first);
  first->navigationItem().setTitleImageName("corvanelogo.png");
  // With the title empty, the bar shows the image name in braces instead.
  first->navigationItem().setTitle("");
  app_.window().setRootViewController(nav);
  EXPECT_THAT(driver_.screen(), HasSubstr("{corvanelogo.png}"));

  int added = 0;
  second->navigationItem().setHidesBackButton(true);
  second->navigationItem().setRightBarButtonItem(
      std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Add, [&] { ++added; }));
  nav->pushViewController(second, false);
  EXPECT_THAT(driver_.screen(), HasSubstr("Second [+]"));
  EXPECT_FALSE(app_.window().cancel()) << "no back button, nothing to go back to";
  driver_.tap("+");
  EXPECT_EQ(added, 1);

  second->navigationItem().rightBarButtonItem()->setEnabled(false);
  // A disabled bar button refuses the tap, and its action does not run, so added stays 1.
  EXPECT_THROW(driver_.tap("+"), std::runtime_error);
  EXPECT_EQ(added, 1);

  nav->setNavigationBarHidden(true);
  // A hidden bar takes the title off the screen too.
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("Second")));
}

TEST_F(NavigationTest, EditButtonTogglesEditingAndItsTitle) {
  auto list = std::make_shared<ListScreen>("Files", std::vector<ListScreen::Section>{{"", {"a"}, ""}});
  // The edit button toggles editing on both the screen and its table, and swaps its own title
  // between Edit and Done.
  list->navigationItem().setRightBarButtonItem(list->editButtonItem());
  app_.window().setRootViewController(std::make_shared<NavigationController>(list));

  driver_.tap("Edit");
  EXPECT_TRUE(list->isEditing());
  EXPECT_TRUE(list->tableView().isEditing());
  EXPECT_THAT(driver_.screen(), HasSubstr("Files [Done]"));
  driver_.tap("Done");
  EXPECT_FALSE(list->isEditing());
  EXPECT_THAT(driver_.screen(), HasSubstr("Files [Edit]"));
}

TEST_F(NavigationTest, AppearanceCallbacksFollowWhatIsVisible) {
  auto first = std::make_shared<ListScreen>("First");
  auto second = std::make_shared<ListScreen>("Second");
  auto nav = std::make_shared<NavigationController>(first);
  app_.window().setRootViewController(nav);
  // A first showing loads the view and then runs both appearance callbacks in order.
  EXPECT_THAT(first->events, ElementsAre("load", "willAppear", "didAppear"));

  first->events.clear();
  nav->pushViewController(second, true);
  // Pushing makes the covered screen disappear, while the new one loads and appears.
  EXPECT_THAT(first->events, ElementsAre("willDisappear", "didDisappear"));
  EXPECT_THAT(second->events, ElementsAre("load", "willAppear", "didAppear"));

  first->events.clear();
  second->events.clear();
  nav->popViewController(true);
  EXPECT_THAT(second->events, ElementsAre("willDisappear", "didDisappear"));
  EXPECT_THAT(first->events, ElementsAre("willAppear", "didAppear")) << "the view is loaded once";
}

TEST_F(NavigationTest, TabBarSwitchesTabsAndItsDelegateMayRefuse) {
  struct RefuseLast : TabBarControllerDelegate {
    int refused = 0;
    bool shouldSelectViewController(TabBarController& tabs, ViewController& chosen) override {
      // Only the last tab is refused; chosen is compared by address with the last controller held.
      if (&chosen != tabs.viewControllers().back().get()) return true;
      ++refused;
      return false;
    }
  } delegate;
  auto files = std::make_shared<ListScreen>("Files");
  auto settings = std::make_shared<ListScreen>("Settings");
  auto leave = std::make_shared<ListScreen>("Directory");
  files->setTabBarItem({"Passwords", "passwords.png"});
  // The search item carries the title "Search".
  settings->setTabBarItem(TabBarItem::search());
  leave->setTabBarItem({"Directory", "files.png"});
  auto tabs = std::make_shared<TabBarController>();
  tabs->setViewControllers({std::make_shared<NavigationController>(files), std::make_shared<NavigationController>(settings), leave});
  // The first two tabs are navigation wrappers, so the screens' items are copied onto them. The
  // third tab holds its screen directly.
  tabs->viewControllers()[0]->setTabBarItem(files->tabBarItem());
  tabs->viewControllers()[1]->setTabBarItem(settings->tabBarItem());
  tabs->setDelegate(&delegate);
  app_.window().setRootViewController(tabs);

  // Brackets mark the selected tab; the first tab starts out selected.
  EXPECT_THAT(driver_.screen(), HasSubstr("Tabs: [Passwords] Search Directory"));
  driver_.selectTab("Search");
  EXPECT_THAT(driver_.screen(), HasSubstr("Tabs: Passwords [Search] Directory"));
  // The settings screen loads the first time its tab is chosen, and the files screen gets
  // didDisappear.
  EXPECT_THAT(settings->events, ElementsAre("load", "willAppear", "didAppear"));
  EXPECT_THAT(files->events.back(), "didDisappear");

  driver_.selectTab("Directory");
  EXPECT_EQ(delegate.refused, 1);
  // After the refusal the selection stays on Search, index 1.
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  EXPECT_TRUE(leave->events.empty()) << "a refused tab is never shown";
}

TEST_F(NavigationTest, ModalFromInsideContainersCoversEverythingUntilDismissed) {
  auto files = std::make_shared<ListScreen>("KDB Files", std::vector<ListScreen::Section>{{"", {"a.kdb"}, ""}});
  files->setTabBarItem({"KDB Files", "files.png"});
  auto tabs = std::make_shared<TabBarController>();
  auto filesNav = std::make_shared<NavigationController>(files);
  filesNav->setTabBarItem(files->tabBarItem());
  tabs->setViewControllers({filesNav});
  auto root = std::make_shared<NavigationController>(tabs);
  // The stack here is root navigation (bar hidden), then tabs, then filesNav, then files.
  root->setNavigationBarHidden(true);
  app_.window().setRootViewController(root);

  auto prompt = std::make_shared<ListScreen>("Password");
  prompt->setModalTransitionStyle(ViewController::ModalTransitionStyle::CrossDissolve);
  // Presenting from deep inside the containers covers the tab bar as well.
  files->presentModalViewController(prompt, true);
  EXPECT_EQ(app_.window().visibleViewController(), prompt.get());
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("Tabs:")));
  EXPECT_EQ(files->modalViewController(), prompt.get());
  // The presenting controller reported is the outermost root, not files, yet files still reports
  // the modal it started.
  EXPECT_EQ(prompt->presentingViewController(), root.get());
  // The covered screen gets didDisappear.
  EXPECT_EQ(files->events.back(), "didDisappear");

  // A screen pushed inside the modal navigation stack dismisses the whole stack.
  prompt->dismissModalViewController(true);
  auto login = std::make_shared<ListScreen>("Link Account");
  auto loginNav = std::make_shared<NavigationController>(login);
  files->presentModalViewController(loginNav, true);
  auto create = std::make_shared<ListScreen>("Create Account");
  loginNav->pushViewController(create, true);
  EXPECT_THAT(driver_.screen(), HasSubstr("[< Link Account] Create Account"));
  // Dismissing from the screen pushed inside the modal stack removes the whole loginNav and brings
  // the tabs back.
  create->dismissModalViewController(true);
  EXPECT_THAT(driver_.screen(), HasSubstr("KDB Files"));
  EXPECT_THAT(driver_.screen(), HasSubstr("Tabs: [KDB Files]"));
  EXPECT_EQ(files->modalViewController(), nullptr);
  EXPECT_THAT(create->events.back(), "didDisappear");
}

TEST_F(NavigationTest, PresentedScreensStackAndDismissFromThePresenterTakesAllAway) {
  auto base = std::make_shared<ListScreen>("Base");
  app_.window().setRootViewController(base);
  auto first = std::make_shared<ListScreen>("First");
  auto second = std::make_shared<ListScreen>("Second");
  base->presentModalViewController(first, true);
  // Presented screens stack: second is shown over first, which is over base.
  first->presentModalViewController(second, true);
  EXPECT_EQ(app_.window().visibleViewController(), second.get());
  // Dismissing from second removes only second, so first is visible again.
  second->dismissModalViewController(true);
  EXPECT_EQ(app_.window().visibleViewController(), first.get());
  first->presentModalViewController(second, true);
  // Dismissing from base removes both first and second at once, and second still gets
  // didDisappear.
  base->dismissModalViewController(true);
  EXPECT_EQ(app_.window().visibleViewController(), base.get());
  EXPECT_EQ(second->events.back(), "didDisappear");
}

}  // namespace
}  // namespace corvane::platform
