#pragma once

// Provides the outlets page ("out") to the page registry.
void registerOutletPages();
