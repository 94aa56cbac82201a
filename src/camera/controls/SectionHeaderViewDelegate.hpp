#pragma once

class SectionHeaderView;

// Hears a section header open and close its section; both optional.
class SectionHeaderViewDelegate {
public:
    virtual ~SectionHeaderViewDelegate() = default;
    virtual void sectionOpened(SectionHeaderView&, int /*section*/) { }
    virtual void sectionClosed(SectionHeaderView&, int /*section*/) { }
};
