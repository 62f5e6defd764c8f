// The print front end (wizard, report view, template panel) lives here.
namespace ReportUi {
int placeholder() { return 0; }
}
