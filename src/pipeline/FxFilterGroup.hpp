#pragma once

#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxInput.hpp"
#include "src/pipeline/FxOutput.hpp"

#include <vector>

// A small graph of member filters that the rest of the pipeline sees as one
// filter: input goes to the initial filters, and targets are the terminal
// filter's. The group has no output texture of its own.
class FxFilterGroup : public FxOutput, public FxInput {
public:
    FxFilterGroup();

    // Members are producers that also take input.
    void addFilter(std::shared_ptr<FxOutput> filter);
    // Nothing for a position past the last member.
    std::shared_ptr<FxOutput> filterAtIndex(std::size_t index) const;
    const std::vector<std::shared_ptr<FxOutput>>& filters() const { return m_filters; }

    const std::shared_ptr<FxOutput>& terminalFilter() const { return m_terminalFilter; }
    void setTerminalFilter(std::shared_ptr<FxOutput> filter) { m_terminalFilter = std::move(filter); }
    const std::vector<std::shared_ptr<FxInput>>& initialFilters() const { return m_initialFilters; }
    void setInitialFilters(std::vector<std::shared_ptr<FxInput>> filters) { m_initialFilters = std::move(filters); }

    // Output side: the terminal filter's.
    std::optional<plat::Image> imageFromCurrentlyProcessedOutputWithOrientation(
        plat::ImageOrientation orientation) override;
    std::optional<plat::Image> imageByFilteringImage(const plat::Image& image) override;
    void prepareForImageCapture() override;
    void addTargetAtTextureLocation(const std::shared_ptr<FxInput>& target, int textureLocation) override;
    void removeTarget(const std::shared_ptr<FxInput>& target) override;
    void removeAllTargets() override;

    // Input side: every initial filter, in order; a new frame skips the
    // member that is the group's targetToIgnoreForUpdates.
    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;
    void setInputTexture(GLuint texture, int textureIndex) override;
    int nextAvailableTextureIndex() const override;
    void setInputSize(plat::Size size, int textureIndex) override;
    void setInputRotation(int rotationMode, int textureIndex) override;
    plat::Size maximumOutputSize() const override { return plat::Size::zero(); }
    void endProcessing() override;
    bool shouldIgnoreUpdatesToThisTarget() const override { return FxOutput::shouldIgnoreUpdatesToThisTarget(); }
    // Every member, not only the initial ones.
    void forceProcessingAtSize(plat::Size size) override;

protected:
    // The wiring of a filter and a two-input mixer that reads the group's
    // input at slot 0 and the filter's output at slot 1: the mixer renders
    // once a frame, when the filter tells it, and its output is the group's.
    void setUpMixerAfterFilter(const std::shared_ptr<FxFilter>& filter, const std::shared_ptr<FxFilter>& mixer);

private:
    std::vector<std::shared_ptr<FxOutput>> m_filters;
    std::vector<std::shared_ptr<FxInput>> m_initialFilters;
    std::shared_ptr<FxOutput> m_terminalFilter;
};
