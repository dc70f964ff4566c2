// The table of contents beside an article or a reference page ("On this
// page"): a link to each second- and third-level heading of the page, in
// place of the networked script pkgdown's own template loads for it.
document.addEventListener("DOMContentLoaded", function () {
  var toc = document.getElementById("toc");
  if (!toc) return;
  var list = document.createElement("ul");
  list.className = "nav nav-pills flex-column";
  document.querySelectorAll("main h2, main h3").forEach(function (h) {
    if (h.hasAttribute("data-toc-skip")) return;
    var id = h.id || (h.parentElement && h.parentElement.id);
    if (!id) return;
    var a = document.createElement("a");
    a.className = "nav-link";
    a.href = "#" + id;
    a.textContent = h.textContent.trim();
    var item = document.createElement("li");
    if (h.tagName === "H3") item.style.marginLeft = "1em";
    item.appendChild(a);
    list.appendChild(item);
  });
  toc.appendChild(list);
});
