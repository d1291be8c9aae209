#pragma once

// Provides the ready-reports page ("rep.ready") that the reports screen embeds.
void registerReadyReportsPages();
