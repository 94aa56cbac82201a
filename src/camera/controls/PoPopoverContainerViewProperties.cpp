/*
 * Supplies the stock popover look: even 6-point background margins, 15-point stretch caps, 2-point
 * content margins, a 1-point arrow margin and the simple bubble and arrow pictures.
 */
#include "src/camera/controls/PoPopoverContainerViewProperties.hpp"

std::shared_ptr<PoPopoverContainerViewProperties> PoPopoverContainerViewProperties::defaultProperties()
{
    // Each call makes a new object, so a caller that changes the returned properties leaves every
    // other popover's defaults alone.
    auto properties = std::make_shared<PoPopoverContainerViewProperties>();
    properties->leftBgMargin = 6.0;
    properties->rightBgMargin = 6.0;
    properties->topBgMargin = 6.0;
    properties->bottomBgMargin = 6.0;
    properties->leftBgCapSize = 15;
    properties->topBgCapSize = 15;
    properties->bgImageName = "popoverBgSimple.png";
    properties->leftContentMargin = 2.0;
    properties->rightContentMargin = 2.0;
    properties->topContentMargin = 2.0;
    properties->bottomContentMargin = 2.0;
    properties->arrowMargin = 1.0;
    properties->upArrowImageName = "popoverArrowUpSimple.png";
    properties->downArrowImageName = "popoverArrowDownSimple.png";
    properties->leftArrowImageName = "popoverArrowLeftSimple.png";
    properties->rightArrowImageName = "popoverArrowRightSimple.png";
    return properties;
}
