// The page frame and style sheet of the report. Everything is inline: the page must open from
// a file with no network and no script.
#include "report/html_page.h"

#include "report/run_summary.h"
#include "report/svg_chart.h"

namespace hapfine::report {

namespace {

// Supplies the HTML building blocks of the report and the frame that joins them into one document.
// Section builders wrap content in headings and notes, and page puts the finished body between the
// head, with this style sheet, and the footer. The class names in the sheet are the link to the
// markup, so renaming one means changing both. Several chart colours are written twice, once for
// the drawn element and once for its swatch in the key, as with s0 to s7 and both; the two must
// change together or the key no longer matches the chart.
constexpr const char* kStyle = R"css(
:root { --ink: #1d2733; --muted: #5b6776; --line: #d8dee6; --hdr: #2f6db5; --bar: #c3ccd8;
        --marker: #d9480f; --sim: #2b8a3e; --burnin: #eef1f5; }
* { box-sizing: border-box; }
body { margin: 0; background: #fff; color: var(--ink);
       font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif; }
main { max-width: 1080px; margin: 0 auto; padding: 24px; overflow-wrap: break-word; }
h1 { font-size: 26px; margin: 0 0 4px; }
h2 { font-size: 20px; margin: 34px 0 10px; padding-bottom: 4px; border-bottom: 2px solid var(--line); }
h3 { font-size: 16px; margin: 20px 0 6px; }
.subtitle { color: var(--muted); margin: 0; }
.answer { background: #f4f7fb; border-left: 4px solid var(--hdr); padding: 10px 16px; }
.answer p { margin: 6px 0; }
.answer .verdict { font-size: 17px; }
.answer .units { color: var(--muted); font-size: 13px; }
table { border-collapse: collapse; margin: 6px 0 10px; font-variant-numeric: tabular-nums; }
th, td { border-bottom: 1px solid var(--line); padding: 3px 10px; text-align: left; vertical-align: top; }
thead th { background: #f6f8fa; }
td.num { text-align: right; }
table.estimates, table.coverage, table.diagnostics, table.acceptance, table.runs, table.haplotypes, table.founders {
  display: block; max-width: 100%; overflow-x: auto; }
div.parameters { display: flex; flex-wrap: wrap; gap: 0 28px; align-items: flex-start; }
table.parameters { flex: 1 1 360px; max-width: 100%; font-size: 14px; }
table.parameters .alleles { white-space: pre-wrap; overflow-wrap: anywhere; }
table.parameters th { font-weight: normal; color: var(--muted); width: 62%; }
.note { color: var(--muted); font-style: italic; margin: 4px 0; }
section.left-out h2 { color: var(--muted); }
.charts { display: grid; grid-template-columns: repeat(auto-fill, minmax(min(500px, 100%), 1fr)); gap: 14px; }
figure { margin: 0 0 10px; min-width: 0; overflow-x: auto; }
figcaption { font-size: 13px; color: var(--muted); }
svg { max-width: 100%; }
svg.chart { display: block; max-width: 100%; height: auto; background: #fff; }
svg .bar { fill: var(--bar); }
svg .bar.hdr { fill: var(--hdr); }
svg .axis { stroke: #444; stroke-width: 1; }
svg .grid { stroke: #eceff3; stroke-width: 1; }
svg text { font-family: inherit; }
svg .tick-label { font-size: 11px; fill: #444; }
svg .tick-label.x { text-anchor: middle; }
svg .tick-label.y { text-anchor: end; }
svg .axis-label { font-size: 12px; fill: #333; text-anchor: middle; }
svg .marker-tick { stroke: var(--marker); stroke-width: 2; }
svg .marker-line { stroke: var(--marker); stroke-width: 1; stroke-opacity: 0.35; stroke-dasharray: 3 3; }
svg .marker-label { font-size: 11px; fill: var(--marker); text-anchor: middle; }
svg .tick-label.unit { fill: #777; }
svg .region { fill: var(--hdr); fill-opacity: 0.14; }
svg .search { fill: #f3d9c4; }
svg .window { fill: none; stroke: var(--ink); stroke-width: 1.5; }
svg .series.outline { stroke-width: 2; }
svg .simulated-line { stroke: var(--sim); stroke-width: 2; stroke-dasharray: 5 3; }
svg .note-label { font-size: 11px; fill: #555; paint-order: stroke; stroke: #fff; stroke-width: 3px; stroke-linejoin: round; }
svg .note-label.end { text-anchor: end; }
svg .burnin { fill: var(--burnin); }
svg .reference-line { stroke: #c92a2a; stroke-width: 1; stroke-dasharray: 4 3; }
svg .series { fill: none; stroke-width: 1.2; }
svg .bar.main { fill: var(--hdr); }
svg .bar.other { fill: var(--marker); }
svg .bar.both { fill: #173f6e; }
svg .cell { fill: var(--hdr); }
svg .cell.self { fill: #dfe4ea; fill-opacity: 1; }
svg .cell-label { font-size: 11px; fill: var(--ink); text-anchor: middle; pointer-events: none; }
svg .cell-label.dark { fill: #fff; }
svg .matrix-frame { fill: #fff; stroke: var(--line); }
svg.co-lineage { max-width: min(100%, 700px); }
.s0 { stroke: #1f77b4; } .s1 { stroke: #e8590c; } .s2 { stroke: #2b8a3e; } .s3 { stroke: #c2255c; }
.s4 { stroke: #7048e8; } .s5 { stroke: #8d6e63; } .s6 { stroke: #0c8599; } .s7 { stroke: #868e96; }
.key span { margin-right: 16px; font-size: 13px; color: var(--muted); white-space: nowrap; }
.swatch { display: inline-block; vertical-align: middle; margin-right: 5px; }
.swatch.box { width: 12px; height: 12px; }
.swatch.hdr { background: var(--hdr); } .swatch.region { background: rgba(47, 109, 181, 0.14); } .swatch.bar { background: var(--bar); }
.swatch.main { background: var(--hdr); } .swatch.other { background: var(--marker); }
.swatch.both { background: #173f6e; }
.swatch.burnin { background: var(--burnin); border: 1px solid var(--line); }
.swatch.marker { width: 3px; height: 12px; background: var(--marker); }
.swatch.simulated { width: 16px; border-top: 2px dashed var(--sim); }
.swatch.line { width: 16px; height: 0; border-top: 3px solid; }
.swatch.s0 { border-color: #1f77b4; } .swatch.s1 { border-color: #e8590c; } .swatch.s2 { border-color: #2b8a3e; }
.swatch.s3 { border-color: #c2255c; } .swatch.s4 { border-color: #7048e8; } .swatch.s5 { border-color: #8d6e63; }
.swatch.s6 { border-color: #0c8599; } .swatch.s7 { border-color: #868e96; }
.alleles { font-family: ui-monospace, Menlo, Consolas, monospace; white-space: pre; }
table.haplotypes td.alleles, table.individual td.alleles { white-space: pre-wrap; }
.share-cell { width: 130px; min-width: 70px; padding-left: 8px; }
.share-track { display: block; width: 100%; min-width: 56px; height: 10px; margin-top: 5px; background: #e9edf2; }
.share { display: block; height: 10px; background: var(--hdr); min-width: 1px; }
.individuals { display: grid; grid-template-columns: repeat(auto-fill, minmax(min(var(--card, 260px), 100%), 1fr));
               gap: 8px 22px; }
.individuals table { width: 100%; font-size: 13px; table-layout: auto; }
.individuals caption { text-align: left; font-weight: 600; }
.individuals td { padding: 2px 6px; }
.individuals td.num { white-space: nowrap; }
.individuals .share-cell { width: 72px; min-width: 64px; }
.imputed { text-decoration: underline 2px var(--marker); text-underline-offset: 3px; color: var(--marker); }
.imputed.sample { font-family: ui-monospace, Menlo, Consolas, monospace; font-weight: normal; }
details pre { margin: 4px 0; font-size: 13px; white-space: pre-wrap; overflow-wrap: anywhere; }
footer { margin-top: 40px; color: var(--muted); font-size: 12px; }
)css";

}  // namespace

// Expects raw text. Text that has already been escaped would be escaped again, and the reader
// would see the entities themselves.
std::string esc(std::string_view text) {
  return html_escape(text);
}

// The num class is what aligns the figure to the right in the style sheet. The formatting is left
// to number_text, so table cells show numbers as the summary's sentences do.
std::string num_cell(double v) {
  return "<td class=\"num\">" + esc(number_text(v)) + "</td>";
}

// Takes plain text, not HTML: tags passed in are escaped and would appear as characters on the
// page.
std::string note(const std::string& text) {
  return "<p class=\"note\">" + esc(text) + "</p>\n";
}

// Leaves the section element open. The caller adds its content and then the closing tag, as
// left_out_section does; without it the following sections would nest inside this one. The
// left-out class mutes the heading through the style sheet.
std::string section_open(const std::string& id, const std::string& title, bool left_out) {
  return "<section id=\"" + esc(id) + "\" class=\"" + (left_out ? "left-out" : "shown") + "\">\n<h2>" + esc(title) +
         "</h2>\n";
}

// Stands in for a section that cannot be shown, keeping its id and title so that the reader finds
// the reasons where the content would have been.
std::string left_out_section(const std::string& id, const std::string& title, const std::vector<std::string>& why) {
  std::string html = section_open(id, title, true);
  for (const auto& reason : why) {
    // Callers can pass a list of possible reasons without filtering it: with one empty and one
    // filled entry, a single note appears. If all are empty, only the heading remains.
    if (!reason.empty()) html += note("Left out: " + reason);
  }
  return html + "</section>\n";
}

// Escapes run_name and version itself but inserts body as it is, so body must be finished HTML
// with its text already escaped and its sections closed.
std::string page(const std::string& run_name, const std::string& body, std::string_view version) {
  // A page opened from disk has no HTTP header to state its encoding, so the charset is declared
  // here, ahead of the title, the first place where a run's own text appears.
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Without this, phones lay the page out at a desktop width and shrink it, and the grid rules
  // that fit charts and cards to narrow screens would not take effect.
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The style sheet must not go through esc: browsers do not decode entities inside a style
  // element, so escaped quotes around font names or an escaped child selector would break the
  // rules.
  html += "<title>hapfine report: " + esc(run_name) + "</title>\n<style>" + std::string(kStyle) + "</style>\n";
  html += "</head>\n<body>\n<main>\n<header>\n<h1>hapfine report</h1>\n<p class=\"subtitle\">Run " + esc(run_name) +
          "</p>\n</header>\n";
  html += body;
  // Closes main, body and html, which were opened before the body was added, so nothing visible
  // may be appended after this step.
  html += "<footer>Written by hapfine-report " + esc(version) + " from the result files of " + esc(run_name) +
          ".</footer>\n</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace hapfine::report
