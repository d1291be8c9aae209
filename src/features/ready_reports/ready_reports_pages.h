#pragma once

struct HotelReport;
class QWidget;

// Provides the ready-reports page ("rep.ready") that the reports screen embeds.
void registerReadyReportsPages();

// Hands a page made as "rep.ready" the figures of another period without making it again;
// false when the widget is no such page.
bool followReadyReports(QWidget *page, const HotelReport &report);
