// Pictures of the kit's views as a person would see them, left in the
// build folder's artifacts/ for review; each is checked to have been drawn.

#include "src/widgets/WkEmptyView.hpp"
#include "src/widgets/WkFormCells.hpp"
#include "src/widgets/WkMapView.hpp"
#include "src/widgets/WkProgressAlertView.hpp"
#include "src/widgets/WkProgressBarView.hpp"
#include "src/widgets/WkTableViewCell.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Writes the view as a PNG at scale 2; a file over 100 bytes is taken as evidence that something
// was drawn. The ASSERT only leaves this helper, so the calling test carries on.
void save(plat::View& view, const std::string& name)
{
    const auto path = lctest::artifactsDir() / name;
    plat::Error error;
    ASSERT_TRUE(plat::Compositor::writePNG(view, path, 2, &error)) << error.localizedDescription();
    EXPECT_GT(std::filesystem::file_size(path), 100u);
}

TEST(WkKitGallery, BarsAlertEmptyViewCellsAndMap)
{
    auto& application = plat::Application::sharedApplication();
    // The application object is shared across tests, so the key window is put back once the alert
    // is hidden.
    auto previousKey = application.keyWindow();

    auto backdrop = std::make_shared<plat::View>(plat::Rect { 0, 0, 240, 90 });
    backdrop->setBackgroundColor(plat::Color { 0.2, 0.3, 0.5, 1 });
    // The frames match the default frames the bar test expects for styles 0 and 1, 210x20 and
    // 180x42.
    auto thin = std::make_shared<WkProgressBarView>(WkProgressBarView::Thin);
    thin->setFrame({ 15, 10, 210, 20 });
    thin->setProgress(0.4f);
    auto thick = std::make_shared<WkProgressBarView>(WkProgressBarView::Thick);
    thick->setFrame({ 30, 40, 180, 42 });
    thick->setProgress(0.7f);
    backdrop->addSubview(thin);
    backdrop->addSubview(thick);
    save(*backdrop, "kit-progress-bars.png");

    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->setBackgroundColor(plat::Color::withWhite(0.85));
    // The alert shows itself over the key window, so this window must be key and visible before
    // show(), and saving the window captures the alert with it.
    window->makeKeyAndVisible();
    auto alert = std::make_shared<WkProgressAlertView>("Uploading clip");
    alert->progressBar()->setProgress(0.6f);
    alert->show();
    save(*window, "kit-progress-alert.png");
    alert->hide();
    application.setKeyWindow(previousKey);

    auto empty = std::make_shared<WkEmptyView>(plat::Rect { 0, 0, 320, 416 }, WkEmptyViewImageMovieClip, "No Clips",
        "Recorded clips show up here");
    // The view is laid out by hand because it is not in a window before the snapshot.
    empty->layoutSubviews();
    save(*empty, "kit-empty-view.png");

    // Nine cells of 44 points each make the list 396 points tall.
    auto list = std::make_shared<plat::View>(plat::Rect { 0, 0, 320, 44 * 9 });
    list->setBackgroundColor(plat::Color::whiteColor());
    std::vector<std::shared_ptr<plat::TableViewCell>> cells;
    auto labelCell = std::make_shared<WkLabelCell>(plat::TableViewCell::Style::Default, "a");
    labelCell->label()->setText("Caption");
    cells.push_back(labelCell);
    auto fieldCell = std::make_shared<WkLabelTextFieldCell>(plat::TableViewCell::Style::Default, "b");
    fieldCell->label()->setText("Name");
    fieldCell->field()->setText("Ada Lovelace");
    cells.push_back(fieldCell);
    auto textViewCell = std::make_shared<WkLabelTextViewCell>(plat::TableViewCell::Style::Default, "c");
    textViewCell->label()->setText("Notes");
    textViewCell->textView()->setText("Shot at dawn");
    cells.push_back(textViewCell);
    auto valueCell = std::make_shared<WkLabelFieldCell>(plat::TableViewCell::Style::Default, "d");
    valueCell->label()->setText("Format");
    valueCell->field()->setText("H.264");
    cells.push_back(valueCell);
    auto labelSwitchCell = std::make_shared<WkLabelSwitchCell>(plat::TableViewCell::Style::Default, "e");
    labelSwitchCell->label()->setText("Sound");
    labelSwitchCell->switcher()->setOn(true);
    cells.push_back(labelSwitchCell);
    auto plainTextCell = std::make_shared<WkTextViewCell>(plat::TableViewCell::Style::Default, "f");
    plainTextCell->textView()->setText("A free text row");
    cells.push_back(plainTextCell);
    auto switchCell = std::make_shared<WkSwitchCell>(plat::TableViewCell::Style::Default, "g");
    switchCell->textLabel()->setText("Grid");
    cells.push_back(switchCell);
    auto buttonCell = std::make_shared<WkButtonCell>(plat::TableViewCell::Style::Default, "h");
    buttonCell->textLabel()->setText("Sign Out");
    // The cell is given an unselected state before it is drawn.
    buttonCell->setSelected(false, false);
    cells.push_back(buttonCell);
    auto indicator = std::make_shared<WkIndicatorCell>(plat::TableViewCell::Style::Default, "i");
    indicator->setText("Inbox");
    indicator->setCount(128);
    cells.push_back(indicator);
    // Each cell stacks 44 points below the previous one, so row 8 starts at 352, and each is laid
    // out after being added.
    for (std::size_t row = 0; row < cells.size(); ++row) {
        cells[row]->setFrame({ 0, 44.0 * double(row), 320, 44 });
        list->addSubview(cells[row]);
        cells[row]->layoutSubviews();
    }
    save(*list, "kit-cells.png");

    auto map = std::make_shared<WkMapView>(plat::Rect { 0, 0, 320, 240 });
    // The region is centred on the first place, which puts that pin in the middle of the picture.
    map->mapView()->setRegion({ { 48.2, 16.4 }, { 12, 24 } });
    for (auto [latitude, longitude] : { std::pair { 48.2, 16.4 }, { 52.5, 13.4 }, { 45.4, 9.2 } }) {
        auto place = std::make_shared<WkMapPlace>();
        place->setCoordinate({ latitude, longitude });
        map->mapView()->addAnnotation(place);
    }
    // With pin mode on, the dimming overlay shows in the picture over the map and its pins.
    map->setPinMode(true);
    save(*map, "kit-map.png");
}

}
