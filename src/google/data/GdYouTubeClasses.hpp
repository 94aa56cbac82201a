#pragma once

// Registers the YouTube elements, entries and feeds (with the Atom classes
// they build on); explicit and repeatable.
void registerYouTubeClasses();
