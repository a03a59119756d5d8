/* Live page of the unit. */
'use strict';

document.addEventListener('DOMContentLoaded', function () {
    RDWebApp.ready(function (bridge) {
        document.getElementById('linkState').textContent = bridge ? 'RD Control Panel' : 'Browser';
    });
    var on = true;
    document.getElementById('btnTracking').addEventListener('click', function () {
        on = !on;
        this.textContent = on ? 'Pause tracking' : 'Resume tracking';
        document.getElementById('trackState').textContent = on ? 'Tracking' : 'Paused';
        document.getElementById('viewport').classList.toggle('paused', !on);
    });
});
