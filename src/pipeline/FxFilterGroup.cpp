/*
 * Makes a set of member filters act as a single stage. Calls on the input side go to each initial
 * filter, and calls on the output side (targets, capture, image reads) go to the terminal filter,
 * doing nothing while none is set. Subclasses wire their members, for instance with
 * setUpMixerAfterFilter, and set the initial and terminal filters before the group is connected.
 * forceProcessingAtSize is the one call that reaches every member.
 */
#include "src/pipeline/FxFilterGroup.hpp"

#include "src/pipeline/FxPicture.hpp"

FxFilterGroup::FxFilterGroup()
{
    deleteOutputTexture();
}

void FxFilterGroup::addFilter(std::shared_ptr<FxOutput> filter)
{
    m_filters.push_back(std::move(filter));
}

std::shared_ptr<FxOutput> FxFilterGroup::filterAtIndex(std::size_t index) const
{
    return index < m_filters.size() ? m_filters[index] : nullptr;
}

void FxFilterGroup::setUpMixerAfterFilter(const std::shared_ptr<FxFilter>& filter, const std::shared_ptr<FxFilter>& mixer)
{
    addFilter(filter);
    addFilter(mixer);
    // Slot 1, so that slot 0 stays free for the group's input, which the mixer receives as one of
    // the initial filters.
    filter->addTargetAtTextureLocation(mixer, 1);
    // Without this, the mixer would render twice per frame: once from the group's frame and once
    // when the filter passes its result on.
    setTargetToIgnoreForUpdates(mixer);
    setInitialFilters({ filter, mixer });
    setTerminalFilter(mixer);
}

std::optional<plat::Image> FxFilterGroup::imageFromCurrentlyProcessedOutputWithOrientation(
    plat::ImageOrientation orientation)
{
    return m_terminalFilter ? m_terminalFilter->imageFromCurrentlyProcessedOutputWithOrientation(orientation)
                            : std::nullopt;
}

std::optional<plat::Image> FxFilterGroup::imageByFilteringImage(const plat::Image& image)
{
    if (!m_terminalFilter)
        return std::nullopt;
    auto picture = std::make_shared<FxPicture>(image);
    // shared_from_this needs the group to be already owned by a shared_ptr.
    std::shared_ptr<FxInput> self = std::static_pointer_cast<FxFilterGroup>(shared_from_this());
    picture->addTarget(self);
    picture->processImage();
    auto result = m_terminalFilter->imageFromCurrentlyProcessedOutput();
    // Detached after the read so the temporary picture keeps no link to the group.
    picture->removeTarget(self);
    return result;
}

void FxFilterGroup::prepareForImageCapture()
{
    if (m_terminalFilter)
        m_terminalFilter->prepareForImageCapture();
}

void FxFilterGroup::addTargetAtTextureLocation(const std::shared_ptr<FxInput>& target, int textureLocation)
{
    if (m_terminalFilter)
        m_terminalFilter->addTargetAtTextureLocation(target, textureLocation);
}

void FxFilterGroup::removeTarget(const std::shared_ptr<FxInput>& target)
{
    if (m_terminalFilter)
        m_terminalFilter->removeTarget(target);
}

void FxFilterGroup::removeAllTargets()
{
    if (m_terminalFilter)
        m_terminalFilter->removeAllTargets();
}

void FxFilterGroup::newFrameReadyAtTime(const plat::MediaTime& frameTime)
{
    // A copy, so a member that changes the group's initial filters while handling the frame cannot
    // invalidate this loop.
    auto initialFilters = m_initialFilters;
    for (auto& filter : initialFilters)
        if (!isTargetToIgnoreForUpdates(filter.get()))
            filter->newFrameReadyAtTime(frameTime);
}

void FxFilterGroup::setInputTexture(GLuint texture, int textureIndex)
{
    for (auto& filter : m_initialFilters)
        filter->setInputTexture(texture, textureIndex);
}

int FxFilterGroup::nextAvailableTextureIndex() const
{
    // Every initial filter gets the same slot, so the first one's free index stands for all of
    // them; with no initial filters it is 0.
    return m_initialFilters.empty() ? 0 : m_initialFilters.front()->nextAvailableTextureIndex();
}

void FxFilterGroup::setInputSize(plat::Size size, int textureIndex)
{
    for (auto& filter : m_initialFilters)
        filter->setInputSize(size, textureIndex);
}

void FxFilterGroup::setInputRotation(int rotationMode, int textureIndex)
{
    for (auto& filter : m_initialFilters)
        filter->setInputRotation(rotationMode, textureIndex);
}

void FxFilterGroup::endProcessing()
{
    for (auto& filter : m_initialFilters)
        filter->endProcessing();
}

void FxFilterGroup::forceProcessingAtSize(plat::Size size)
{
    for (auto& filter : m_filters)
        filter->forceProcessingAtSize(size);
}
