// Stand-in for the front end's bundle while the real one is not built: shows where the page is.
const raiz = document.getElementById("root");
raiz.textContent = "Corvan — página de prueba del año en " + location.pathname;
raiz.dataset.cargado = "sí";
